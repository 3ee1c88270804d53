#include "tune/tune.h"

namespace dawn {

// Dawn Over Ridgeway, in D major, at the speaker's top speed.
//
// The call (Phrase1) climbs A B C# B to the high D. It is answered twice:
// first falling from E and on down the scale to a half close on E (Phrase2,
// Phrase3), then closing on F# (Phrase4). The middle climbs slowly over G to
// C# and back to A (Phrase5), settles low on D (Phrase6), echoes the end of
// the call (Phrase7), sings Phrase6 again an octave up (Phrase8) and spells
// out A C# E between rests (Phrase9) before the sun is up: quarter notes
// running in the top octave that turn on C# to D (Phrase10). All of it comes
// round once more, and the last phrase sings the call and its first answer
// again, then steps from E down to rest on D.
const std::string_view TuneSetup = "T255O3MB";
const std::string_view Phrase1 = "L2AL4B>C#<B>L2D.";
const std::string_view Phrase2 = "L4N0L2EDC#<A";
const std::string_view Phrase3 = "BAGF#L1E.";
const std::string_view Phrase4 = "C#<L4BL2AF#.N0";
const std::string_view Phrase5 = "GL4AL2BL1>C#<AN0";
const std::string_view Phrase6 = "L2F#EL4DL2<B>D.";
const std::string_view Phrase7 = "L4B>C#<B>L2D.";
const std::string_view Phrase8 = "L2F#EL4DL2<B>D.";
const std::string_view Phrase9 = "L4N0L2<A>C#N0E";
const std::string_view Phrase10 = "L4F#GABAF#DEF#EDC#DO3";
const std::string_view Phrase11 = "L4F#GABAF#DEF#EDC#D";
const std::string_view Phrase12 = "o3L2AL4B>C#<B>L2D.L4N0L2EDC#<ABAGF#L1E.D.";

}  // namespace dawn

# What each test case needs, read by ctest as it loads a tree's cases (the
# tree's own settings come first: see CMakeLists.txt). A rule names cases by a
# regular expression on their name (gtest's Suite.Case, without the tree's
# "asan:" or "tsan:"), a whole kind (KIND unit, e2e or fuzz), or both (the
# cases of that kind it matches), and gives them:
#   LABELS l...     ctest labels (-L)
#   FIXTURES f...   fixtures they need: cpu_bound (they compute: they finish
#                   before any case that needs quiet starts), quiet (no
#                   compiler, unit test or, on a small machine, fuzzer
#                   beside them), pulse_daemon (the private PulseAudio daemon
#                   of scripts/pulse-daemon.sh; implies quiet)
#   SINK name       plays at that null sink of the daemon: DAWN_PULSE_SINK and
#                   PULSE_SINK name it, and one case at a time holds it (a
#                   RESOURCE_LOCK); a later rule's SINK replaces an earlier one
#   LOCKS r...      other resources held one case at a time
#   CORES n         cores it keeps busy: ./test.sh runs as many cases at once
#                   as there are cores for them; a case without CORES takes
#                   none (it mostly waits)
#   ENV V=x...      environment
#   AFTER t...      starts after those tests have ended
#   TIMEOUT s       seconds
#   NOT_IN tree...  not run in those trees (plain, asan, tsan): Disabled there

dawn_cases(KIND unit LABELS unit FIXTURES cpu_bound CORES 1 TIMEOUT 300)
dawn_cases(KIND e2e LABELS e2e ENV LC_ALL=C.UTF-8 TIMEOUT 300)
dawn_cases(KIND fuzz LABELS fuzz TIMEOUT ${dawn_fuzz_timeout})

# The sound server: two shows at one sink would be heard together, and
# AddressSanitizer's tree is not where it is heard.
dawn_cases("ThroughPulseAudio" LABELS sound-server FIXTURES pulse_daemon SINK dawn_null
  NOT_IN asan)
# The page's program is WebAssembly, not a sanitizer tree's.
# (Its cases, WebPage/InBrowser.*, run in each browser.)
# A browser's start is seconds of work: each case keeps a core, and those that
# play at no sound server end before the quiet cases start.
dawn_cases("^WebPage/" LABELS page CORES 1 FIXTURES cpu_bound NOT_IN asan)
# The page's shows play each at a sink of its own, beside the terminal's; the
# terminal's starts once a page's sound is at
# the daemon (chromium's start, seconds of work, ran the terminal
# show's stream dry on 2 cores).
dawn_cases("^WebPage/InBrowser\\.ThroughPulseAudio" SINK dawn_null_beside)
dawn_cases("^WebPage/InBrowser\\.ThroughPulseAudioFreshBrowsers" SINK dawn_null_3)
dawn_cases("^WebPage/InBrowser\\.ThroughPulseAudioHiddenForLong" SINK dawn_null_4)
dawn_cases("^WebPage/InBrowser\\.ThroughPulseAudioPlaysTheShow.*/firefox( |$)" SINK dawn_null_5)
dawn_cases("^WebPage/InBrowser\\.ThroughPulseAudioFreshBrowsers.*/firefox( |$)" SINK dawn_null_6)
dawn_cases("^WebPage/InBrowser\\.ThroughPulseAudioHiddenForLong.*/firefox( |$)" SINK dawn_null_7)
dawn_cases("^SoundServer/ShowAtSoundServer\\..*/ThroughPulseAudio( |$)"
  AFTER SoundServer.PageSoundStarted)
# The cases with sound servers of their own (PipeWire's, a PulseAudio daemon to
# stop mid-show, one for --loop), under the build tree: no sink of the shared daemon.
dawn_cases("^SoundServer/.*/(ThroughPipeWire|OwnPulseAudio|OwnPipeWire|OwnPulseAudioInALoop)( |$)"
  LABELS sound-server
  FIXTURES quiet NOT_IN asan)
# Cases that encode videos (seconds of processor time each) keep a core, and
# finish before the quiet cases start.
dawn_cases("^Video\\.|^Record\\.AFileThatCannotBeWritten" CORES 1 FIXTURES cpu_bound)
# Whole shows that check only the pictures and bytes for the terminal's size and
# the command line's choices: their logic is in the unit tests (ShowBytes),
# which run under the sanitizers.
dawn_cases("/(LargerTerminalWithoutTrueColor|ColorsSixteenOverrides[A-Za-z]*)( |$)" NOT_IN asan)
# Every picture in every phase on one thread: 8 s under ThreadSanitizer, and no
# thread to race.
dawn_cases("^WindowOnDummyVideo\\.EveryPresentedPicture" NOT_IN tsan)

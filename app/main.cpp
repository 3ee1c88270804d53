// The show is wired here once its parts exist.
int main() { return 0; }

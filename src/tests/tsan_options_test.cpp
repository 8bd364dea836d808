// ThreadSanitizer settings for this test binary. Debian's libtbb is not built
// with ThreadSanitizer, so the hand-over of work between the scanner's pool
// tasks (and the reuse of its task memory) is invisible to it and shows up as
// races on what the walk passes between tasks. Likewise glibc's tzset guards
// its state with an internal lock that ThreadSanitizer cannot see (reached
// through localtime_r and mktime when the trash writes or reads a date).
// Races in those places are not reported; everything the application layer
// does on its own threads (commands, reporter, worker, trash) still is.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:libtbb.so\nrace:tbb::detail\nrace:tzset_internal\n"; }
#endif

// Defaults the concurrency tests run with under ThreadSanitizer: locks taken
// in inconsistent orders are reported, with both stacks, even when no run
// happens to deadlock. Other sanitizers never ask for these.
extern "C" const char* __tsan_default_options() {
  return "detect_deadlocks=1:second_deadlock_stack=1";
}

// Sanitizer defaults for every fuzz target, so that a run started by hand behaves as scripts/fuzz.sh's.

extern "C" {

// Undefined behaviour is a crash, so that libFuzzer keeps the input.
const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// The logger's categories live for the whole run on purpose (see scripts/lsan.supp).
const char *__lsan_default_suppressions() { return "leak:categoryFor\n"; }

}

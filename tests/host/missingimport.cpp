// A library that calls a function no library exports.
extern "C" void tavMissingFunction();

extern "C" __attribute__((visibility("default"))) void callMissingFunction()
{
    tavMissingFunction();
}

// Built into every binary of a sanitized build. The undefined-behaviour checker runs beside the
// address checker in a library of its own, which never takes a log path from its options; this
// points it at the folder the test run collects reports from, so that the reports of processes
// whose standard error nobody keeps are seen too.
#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

__attribute__((constructor)) void routeUndefinedBehaviourReports()
{
    const char *folder = std::getenv("KTAV_SANITIZER_REPORTS");
    if (!folder || !*folder)
        return;
    void *checker = ::dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!checker)
        return;
    using SetReportPath = void (*)(const char *);
    if (auto set = reinterpret_cast<SetReportPath>(::dlsym(checker, "__sanitizer_set_report_path"))) {
        static const std::string path = std::string(folder) + "/ubsan";
        set(path.c_str());
    }
}

} // namespace

#pragma once

#include <QString>

#include <functional>

namespace orx {

// Sets up the suite's runtime for a module: organisation, product, version and application name.
bool init(const QString &organization, const QString &product, const QString &version, const QString &appName);
// Releases what init set up.
void clear();

// The folder of a plug-in of the suite.
QString getPluginPath(const QString &pluginName);

namespace dirs {
// The suite's compact launcher, which starts a module by its app id.
QString compactLaunchExePath();
// The suite's launcher.
QString launchExePath();
// The folder of the suite's shared libraries.
QString frameworks();
// The suite's per-user data folder.
QString harlwickHome();
// Tests point the frameworks folder and the launcher elsewhere; an empty path restores the default.
void setFrameworksSeam(const QString &path);
void setLaunchExeSeam(const QString &path);
} // namespace dirs

namespace info {
// The suite's full version, "major.minor.patch.build".
QString version();
} // namespace info

namespace product {
// The address of one of the suite's web pages by its key ("FeedBackHelpURL", ...); empty for a key
// the suite does not know.
QString serverUrl(const QString &key);
// The installation's distribution number, from the suite's registry; empty when it has none.
QString distribNumber();
// Whether this edition of the suite has the feature ("ShowFeedbackDialog", ...): the suite's
// settings key "Features/<name>" (a truth value), off when absent.
bool isSupported(const QString &feature);
} // namespace product

namespace auth {
// The edition an installation has when its registry names none.
int defaultAuthTypeId();
} // namespace auth

// The log and the telemetry reach their files soon after each call: this waits until every line
// appended so far is there (tests that read them).
void flushLines();
// Tests slow the writing down to show what waits for it: the function runs before each line is
// written; an empty one restores plain writing.
void setLineWriteSeam(std::function<void()> seam);

// Opens a web address or file URI with the desktop's default handler; false when none started.
bool gotoUri(const QString &uri);

} // namespace orx

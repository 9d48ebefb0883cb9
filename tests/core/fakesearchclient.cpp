// A search client library for the loader's tests: its client object names the library file it
// came from and keeps the factory's argument. Built once with and once without the factory.

#include "ktarvoseekhelper.h"

#include "tavos/module.h"

#include <QVariant>

namespace {

class FakeLoadedClient : public KTarvoseekHelper
{
public:
    using KTarvoseekHelper::KTarvoseekHelper;
    void init(bool) override { }
    bool isConnected() const override { return false; }
    void search(const QString &) override { }
    void getSearchFileCount() override { }
    void getSearchFileResult(int, int) override { }
    void sortByFileDate() override { }
    void setFilterPath(const QString &) override { }
    void setFileType(const QString &, int) override { }
};

} // namespace

#ifndef FAKE_WITHOUT_FACTORY
extern "C" Q_DECL_EXPORT KTarvoseekHelper *CreateKTarvoseekHelper(QObject *parent, int force)
{
    auto *client = new FakeLoadedClient(parent);
    client->setObjectName(tavos::modulePathByAddress(reinterpret_cast<const void *>(&CreateKTarvoseekHelper)));
    client->setProperty("argument", force);
    return client;
}
#else
extern "C" Q_DECL_EXPORT int SomethingElse()
{
    return 0;
}
#endif

#pragma once

#include "ktarvoseekhelper.h"

#include <QList>
#include <QPair>
#include <QStringList>

// A search client that records what it is asked and answers only when the test emits its signals.
class RecordingSearchClient : public KTarvoseekHelper
{
public:
    using KTarvoseekHelper::KTarvoseekHelper;
    void init(bool force) override { inits << force; }
    bool isConnected() const override { return linked; }
    void search(const QString &text) override { searches << text; }
    void getSearchFileCount() override { ++countRequests; }
    void getSearchFileResult(int index, int range) override { pages << qMakePair(index, range); }
    void sortByFileDate() override { ++sortRequests; }
    void setFilterPath(const QString &folder) override { filters << folder; }
    void setFileType(const QString &type, int reserved) override { types << qMakePair(type, reserved); }

    // Drops what was recorded so far; the link state stays.
    void forget()
    {
        inits.clear();
        searches.clear();
        countRequests = 0;
        pages.clear();
        sortRequests = 0;
        filters.clear();
        types.clear();
    }

    bool linked = false;
    QList<bool> inits;
    QStringList searches;
    int countRequests = 0;
    QList<QPair<int, int>> pages;
    int sortRequests = 0;
    QStringList filters;
    QList<QPair<QString, int>> types;
};

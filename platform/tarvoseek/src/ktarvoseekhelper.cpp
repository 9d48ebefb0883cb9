#include "ktarvoseekhelper.h"

KTarvoseekHelper::KTarvoseekHelper(QObject *parent)
    : QObject(parent)
{
    // Receivers may queue the hits or watch them with a signal spy.
    qRegisterMetaType<KSearchResult>();
    qRegisterMetaType<QVector<KSearchResult>>();
}

KTarvoseekHelper::~KTarvoseekHelper() = default;

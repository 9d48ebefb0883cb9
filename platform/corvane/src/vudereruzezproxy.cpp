/*
 * Passes its parent to QObject and adds no further set-up.
 */
#include "corvane/vudereruzezproxy.h"

VUdererUzezProxy::VUdererUzezProxy(QObject *parent)
    : QObject(parent)
{
}

VUdererUzezProxy::~VUdererUzezProxy() = default;

/*
 * Keeps one lazily created holder of the flag word and sends the word out through its signal.
 */
#include "search/ksearchstatemanager.h"

KSearchStateManager *KSearchStateManager::instance()
{
    static KSearchStateManager *manager = nullptr;
    if (!manager) {
        manager = new KSearchStateManager;
        // Announced at birth, while nothing can be connected yet.
        Q_EMIT manager->StateChange(manager->word);
    }
    return manager;
}

int KSearchStateManager::state() const
{
    return word;
}

void KSearchStateManager::setState(int state)
{
    word = state;
    Q_EMIT StateChange(word);
}

void KSearchStateManager::onCallStateChange()
{
    // Repeats the stored word unchanged, so listeners handle it again.
    Q_EMIT StateChange(word);
}

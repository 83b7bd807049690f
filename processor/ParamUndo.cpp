#include "processor/ParamUndo.h"

#include <algorithm>
#include <cmath>

namespace zorv
{

ParamUndo::Step::Step (ParamUndo& ownerIn, std::vector<Change> changesIn)
    : owner (ownerIn), changes (std::move (changesIn))
{
}

bool ParamUndo::Step::perform()
{
    const bool first = firstPerform;
    firstPerform = false;

    // The undo manager performs a step once when it is recorded; the values are in
    // place already. Every later perform is a redo.
    if (! first)
        apply (true);

    return true;
}

bool ParamUndo::Step::undo()
{
    apply (false);
    return true;
}

int ParamUndo::Step::getSizeInUnits()
{
    return 12 * (int) changes.size() + 16;
}

void ParamUndo::Step::apply (bool useAfter)
{
    // The gestures made here reach the recorder synchronously and must not become
    // a new step.
    const bool wasApplying = owner.applying;
    owner.applying = true;

    for (const auto& change : changes)
    {
        if (change.index < 0 || change.index >= (int) owner.params.size())
            continue;

        auto* param = owner.params[(size_t) change.index];
        param->beginChangeGesture();
        param->setValueNotifyingHost (useAfter ? change.after : change.before);
        param->endChangeGesture();
    }

    owner.applying = wasApplying;
}

//==============================================================================
ParamUndo::ParamUndo (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch),
      alive (std::make_shared<std::atomic<bool>> (true))
{
    auto* bypass = processor.getBypassParameter();
    const auto& all = processor.getParameters();
    positionOfIndex.assign ((size_t) all.size(), -1);

    for (int i = 0; i < all.size(); ++i)
    {
        auto* param = all[i];

        if (param == nullptr || param == bypass)
            continue;

        positionOfIndex[(size_t) i] = (int) params.size();
        params.push_back (param);
        param->addListener (this);
    }

    open.assign (params.size(), 0);
}

ParamUndo::~ParamUndo()
{
    alive->exchange (false);

    for (auto* param : params)
        param->removeListener (this);
}

bool ParamUndo::onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void ParamUndo::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (applying || ! onMessageThread())
        return;

    const int pos = (parameterIndex >= 0 && parameterIndex < (int) positionOfIndex.size())
                        ? positionOfIndex[(size_t) parameterIndex]
                        : -1;

    if (pos < 0)
        return;

    if (gestureIsStarting)
    {
        if (gestureDepth > 0)
            dropStaleGestures();

        if (gestureDepth == 0)
        {
            // Nothing is open, so any flag still set is left over from a depth
            // that was reset from outside (a loaded state).
            std::fill (open.begin(), open.end(), std::uint8_t { 0 });
            groupEditor = nullptr;
            groupHadEditor = false;

            if (! commitPending)
            {
                snapshot.clear();
                snapshot.reserve (params.size());

                for (auto* param : params)
                    snapshot.push_back (param->getValue());
            }
        }

        if (! groupHadEditor)
        {
            if (auto* editor = processor.getActiveEditor())
            {
                groupEditor = editor;
                groupHadEditor = true;
            }
        }

        // A second begin on a parameter whose gesture is still open replaces the
        // abandoned one instead of counting twice.
        if (open[(size_t) pos] != 0)
            return;

        open[(size_t) pos] = 1;
        ++gestureDepth;
        return;
    }

    if (gestureDepth == 0)
    {
        open[(size_t) pos] = 0;
        return;
    }

    // An end without a begin on this parameter (the begin came from another
    // thread or was replaced) does not close anyone else's gesture.
    if (open[(size_t) pos] == 0)
        return;

    open[(size_t) pos] = 0;

    if (--gestureDepth == 0 && ! commitPending)
        postCommit();
}

void ParamUndo::postCommit()
{
    commitPending = true;

    juce::MessageManager::callAsync ([token = alive, self = this]
    {
        if (token->load())
            self->commitNow();
    });
}

void ParamUndo::dropStaleGestures()
{
    // The editor that held the group's gestures has been closed: no control of it
    // can end them any more.
    if (gestureDepth > 0 && groupHadEditor && groupEditor.getComponent() == nullptr)
    {
        groupHadEditor = false;
        endOpenGestures();
    }
}

void ParamUndo::endOpenGestures()
{
    if (! onMessageThread())
        return;

    // Each end comes back through parameterGestureChanged, which lowers the depth
    // and posts the commit once nothing is open.
    for (size_t i = 0; i < open.size(); ++i)
        if (open[i] != 0)
            params[i]->endChangeGesture();

    // Flags left over from a depth reset from outside never reach the callback's
    // bookkeeping; clear them here.
    if (gestureDepth == 0)
        std::fill (open.begin(), open.end(), std::uint8_t { 0 });
}

void ParamUndo::commitNow()
{
    if (gestureDepth > 0)
        dropStaleGestures();

    if (! commitPending || gestureDepth > 0)
        return;

    commitPending = false;

    if (stateRestored.exchange (false))
    {
        snapshot.clear();
        undoManager.clearUndoHistory();
        return;
    }

    if (params.empty() || snapshot.size() != params.size())
    {
        snapshot.clear();
        return;
    }

    std::vector<Change> changes;

    for (size_t i = 0; i < params.size(); ++i)
    {
        const float now = params[i]->getValue();
        const float before = snapshot[i];

        // A NaN difference fails the comparison and never counts.
        if (std::abs (now - before) > 0.000001f)
            changes.push_back ({ (int) i, before, now });
    }

    snapshot.clear();

    if (changes.empty())
        return;

    undoManager.beginNewTransaction();
    undoManager.perform (new Step (*this, std::move (changes)));
}

} // namespace zorv

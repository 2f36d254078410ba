/*
 * Tests InstrumentParameters as a wrapper around an INSTRUMENT ValueTree: it reads names, wraps
 * each PRESET child in a PresetParameters, stores the selection, and turns child additions,
 * removals and renames into listener calls. Reordering children and redirecting to another node
 * are only reported after MessageLoop::deliverPosted() runs the posted messages. The listeners
 * record calls as strings or counts, so each test can check the exact order and number of
 * notifications.
 */
#include "model/InstrumentParameters.h"
#include "model/StateIds.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Appends one string per callback, so joining the array checks both which calls arrived and their
// order.
struct RecordingInstrumentListener : public InstrumentParameters::Listener
{
    void instrumentChanged() override               { events.add ("instrumentChanged"); }
    void presetNameChanged() override               { events.add ("presetNameChanged"); }
    void selectedPresetChanged (int index) override { events.add ("selected " + juce::String (index)); }
    void presetAdded (int index) override           { events.add ("added " + juce::String (index)); }
    void presetRemoved (int index) override         { events.add ("removed " + juce::String (index)); }
    void presetsRebuilt() override                  { events.add ("presetsRebuilt"); }

    juce::StringArray events;
};

// Only counts voice-setting changes; a count that stops rising shows the preset wrapper no longer
// has this listener attached.
struct CountingPresetListener : public PresetParameters::Listener
{
    void voiceSettingsChanged() override    { ++calls; }
    int calls = 0;
};

// Each preset gets presetIndex i and the name "Preset i", so after a reorder the name shows which
// original preset sits where.
juce::ValueTree makeInstrument (int numPresets)
{
    juce::ValueTree instrument (StateIds::INSTRUMENT);
    instrument.setProperty (StateIds::instrumentName, "Grand Keys", nullptr);
    instrument.setProperty (StateIds::companyName, "Northwind Audio", nullptr);

    for (int i = 0; i < numPresets; ++i)
    {
        juce::ValueTree preset (StateIds::PRESET);
        preset.setProperty (StateIds::presetIndex, i, nullptr);
        preset.setProperty (StateIds::presetName, "Preset " + juce::String (i), nullptr);
        instrument.appendChild (preset, nullptr);
    }

    return instrument;
}

TEST (InstrumentParametersTest, NamesAreReadFromTheNodeAndAbsentOnesAreEmpty)
{
    // The filled instrument comes before the empty one, and getChildWithName returns the first
    // match, so the wrapper sees the names.
    juce::ValueTree root (StateIds::SAMBREL_STATE);
    root.appendChild (juce::ValueTree (StateIds::GUI), nullptr);
    root.appendChild (makeInstrument (1), nullptr);
    root.appendChild (juce::ValueTree (StateIds::INSTRUMENT), nullptr);

    // Built and deleted through the base, as the installer's check does.
    std::unique_ptr<juce::ValueTree::Listener> owner;
    auto* instrument = new InstrumentParameters (root.getChildWithName (StateIds::INSTRUMENT));
    owner.reset (instrument);
    EXPECT_EQ (instrument->getInstrumentName(), "Grand Keys");
    EXPECT_EQ (instrument->getCompanyName(), "Northwind Audio");
    owner.reset();

    // A root with no children yields an invalid tree, which still has to give empty names and zero
    // presets.
    const InstrumentParameters missing (juce::ValueTree (StateIds::SAMBREL_STATE).getChildWithName (StateIds::INSTRUMENT));
    EXPECT_EQ (missing.getInstrumentName(), "");
    EXPECT_EQ (missing.getCompanyName(), "");
    EXPECT_EQ (missing.getNumPresets(), 0);
}

TEST (InstrumentParametersTest, ConstructionWrapsPresetsByPositionAndWritesNothing)
{
    auto node = makeInstrument (2);
    // With the GUI node at position 0 the presets sit at positions 1 and 2, while their stored
    // presetIndex properties are still 0 and 1.
    node.addChild (juce::ValueTree (StateIds::GUI), 0, nullptr);
    auto before = node.createCopy();

    InstrumentParameters instrument (node);

    ASSERT_EQ (instrument.getNumPresets(), 2);
    // The wrapper reports the child position (1), not the stored presetIndex (0).
    EXPECT_EQ (instrument.getPreset (0)->getPresetIndex(), 1);
    EXPECT_EQ (instrument.getPreset (1)->getPresetIndex(), 2);
    EXPECT_FALSE (node.hasProperty (StateIds::selectedPresetIndex));

    // Only the preset wrappers' EQ defaults were added below the instrument.
    EXPECT_TRUE (node.getChild (1).hasProperty (StateIds::eqLowQ));
    EXPECT_EQ (node.getNumProperties(), before.getNumProperties());
}

TEST (InstrumentParametersTest, SelectPresetAcceptsOnlyPositionsOfChildren)
{
    // Selection is checked against the instrument's child positions, so position 0 holds even
    // though that child is a GUI node.
    juce::ValueTree onlyGui (StateIds::INSTRUMENT);
    onlyGui.appendChild (juce::ValueTree (StateIds::GUI), nullptr);
    InstrumentParameters guiInstrument (onlyGui);
    guiInstrument.selectPreset (0);
    EXPECT_TRUE (onlyGui[StateIds::selectedPresetIndex].isInt());
    EXPECT_EQ ((int) onlyGui[StateIds::selectedPresetIndex], 0);

    auto node = makeInstrument (2);
    InstrumentParameters instrument (node);
    RecordingInstrumentListener listener;
    // The second registration of the same listener adds nothing: only one "selected 1" is expected
    // below.
    instrument.addListener (&listener);
    instrument.addListener (&listener);

    instrument.selectPreset (1);
    // -1 and 2 are outside the two children and are dropped without an event; the second
    // selectPreset (1) matches the current value and adds no event either.
    instrument.selectPreset (-1);
    instrument.selectPreset (2);
    instrument.selectPreset (1);

    EXPECT_EQ ((int) node[StateIds::selectedPresetIndex], 1);
    EXPECT_EQ (listener.events.joinIntoString (","), "selected 1");
}

TEST (InstrumentParametersTest, ChangingTheSelectionDropsEveryPresetListenerFirst)
{
    auto node = makeInstrument (2);
    InstrumentParameters instrument (node);
    CountingPresetListener presetListener;
    instrument.getPreset (0)->addListener (&presetListener);
    instrument.getPreset (1)->addListener (&presetListener);

    // Both presets carry the same counter, so each change on either one adds exactly one call.
    node.getChild (0).setProperty (StateIds::synthMode, 1, nullptr);
    EXPECT_EQ (presetListener.calls, 1);

    // A change to the instrument's own properties must leave the preset listeners attached, as the
    // count of 2 shows.
    node.setProperty (StateIds::companyName, "Other", nullptr);
    node.getChild (0).setProperty (StateIds::synthMode, 0, nullptr);
    EXPECT_EQ (presetListener.calls, 2);

    // After a selection, changes on either preset reach the counter no longer, so the count stays
    // at 2.
    instrument.selectPreset (1);
    node.getChild (0).setProperty (StateIds::synthMode, 1, nullptr);
    node.getChild (1).setProperty (StateIds::synthMode, 1, nullptr);
    EXPECT_EQ (presetListener.calls, 2);
}

TEST (InstrumentParametersTest, AddingRenamingAndRemovingPresets)
{
    auto node = makeInstrument (3);
    InstrumentParameters instrument (node);
    RecordingInstrumentListener listener;
    instrument.addListener (&listener);

    juce::ValueTree added (StateIds::PRESET);
    // The new preset is inserted at child position 1, but its wrapper is appended at the end of
    // the wrapper list and takes index 1.
    node.addChild (added, 1, nullptr);
    EXPECT_EQ (instrument.getNumPresets(), 4);
    EXPECT_EQ (instrument.getPreset (3)->getPresetIndex(), 1);

    node.getChild (2).setProperty (StateIds::presetName, "Renamed", nullptr);
    // Child 0 of preset 2 is not a preset, so renaming it must not produce a presetNameChanged
    // event.
    node.getChild (2).getChild (0).setProperty (StateIds::presetName, "not a preset", nullptr);
    node.removeChild (0, nullptr);

    EXPECT_EQ (listener.events.joinIntoString (","), "added 1,presetNameChanged,removed 0");
    ASSERT_EQ (instrument.getNumPresets(), 3);

    // Renumbering follows the wrapper list, where an added preset sits at the end whatever its
    // position among the children.
    for (int i = 0; i < 3; ++i)
    {
        auto* preset = instrument.getPreset (i);
        EXPECT_EQ ((int) preset->getState()[StateIds::presetIndex], i);
        EXPECT_EQ (preset->getPresetIndex(), i);
    }

    // The added tree sits at the end of the wrapper list and gets index 2 once index 0 is gone.
    EXPECT_EQ (instrument.getPreset (2)->getState(), added);
}

TEST (InstrumentParametersTest, RemovingTheSelectedLastPresetMovesTheSelectionBack)
{
    auto node = makeInstrument (3);
    InstrumentParameters instrument (node);
    instrument.selectPreset (2);

    RecordingInstrumentListener listener;
    instrument.addListener (&listener);
    CountingPresetListener presetListener;
    instrument.getPreset (0)->addListener (&presetListener);

    // Removing the selected last preset first moves the selection to 1, reported before "removed
    // 2", and drops the listener on preset 0.
    node.removeChild (2, nullptr);

    EXPECT_EQ (listener.events.joinIntoString (","), "selected 1,removed 2");
    EXPECT_EQ ((int) node[StateIds::selectedPresetIndex], 1);
    node.getChild (0).setProperty (StateIds::numVoices, 4, nullptr);
    EXPECT_EQ (presetListener.calls, 0);

    // With no child left the selection stays where it was.
    listener.events.clear();
    // The children go from last to first: removing position 1 moves the selection to 0, and
    // removing position 0 leaves it there.
    node.removeAllChildren (nullptr);
    EXPECT_EQ (listener.events.joinIntoString (","), "selected 0,removed 1,removed 0");
    EXPECT_EQ ((int) node[StateIds::selectedPresetIndex], 0);
    EXPECT_EQ (instrument.getNumPresets(), 0);
}

TEST (InstrumentParametersTest, ReorderingPresetsRebuildsThemAsynchronouslyThenSelectsThePendingIndex)
{
    auto node = makeInstrument (3);
    InstrumentParameters instrument (node);
    instrument.selectPreset (2);
    RecordingInstrumentListener listener;
    instrument.addListener (&listener);

    // The first move turns [P0, P1, P2] into [P1, P2, P0] and the second into [P2, P1, P0], so
    // child 0 ends up named "Preset 2".
    node.moveChild (0, 2, nullptr);
    node.moveChild (0, 1, nullptr);
    // Changes inside a preset are also held back: none of these steps notifies anyone before the
    // posted message runs.
    node.getChild (0).appendChild (juce::ValueTree (StateIds::LAYER), nullptr);
    node.getChild (0).moveChild (0, 0, nullptr);
    EXPECT_EQ (listener.events.joinIntoString (","), "");

    ASSERT_TRUE (MessageLoop::deliverPosted());

    // All the moves give a single rebuild, and the selection then goes to 0 although 2 was
    // selected before.
    EXPECT_EQ (listener.events.joinIntoString (","), "presetsRebuilt,selected 0");
    ASSERT_EQ (instrument.getNumPresets(), 3);
    EXPECT_EQ (instrument.getPreset (0)->getState()[StateIds::presetName].toString(), "Preset 2");

    listener.events.clear();
    // A pending index set before the move decides which preset the rebuild selects.
    instrument.setPendingPresetIndex (1);
    node.moveChild (2, 0, nullptr);
    ASSERT_TRUE (MessageLoop::deliverPosted());
    EXPECT_EQ (listener.events.joinIntoString (","), "presetsRebuilt,selected 1");
}

TEST (InstrumentParametersTest, RedirectingToAnotherNodeNotifiesAsynchronously)
{
    InstrumentParameters instrument (makeInstrument (1));
    RecordingInstrumentListener listener;
    instrument.addListener (&listener);

    auto other = makeInstrument (0);
    other.setProperty (StateIds::instrumentName, "Other Keys", nullptr);
    // The names are read from the new node at once, but the instrumentChanged notification waits
    // for the message loop.
    instrument.setState (other);

    EXPECT_EQ (instrument.getInstrumentName(), "Other Keys");
    EXPECT_TRUE (listener.events.isEmpty());

    ASSERT_TRUE (MessageLoop::deliverPosted());
    EXPECT_EQ (listener.events.joinIntoString (","), "instrumentChanged");

    // Still listening to the new node.
    other.appendChild (juce::ValueTree (StateIds::PRESET), nullptr);
    // The preset added to the new node is reported right away, so the wrapper now listens to it
    // and no longer to the old one.
    EXPECT_EQ (listener.events.joinIntoString (","), "instrumentChanged,added 0");
}

TEST (InstrumentParametersTest, DestroyingCancelsPendingUpdates)
{
    auto node = makeInstrument (2);
    RecordingInstrumentListener listener;

    {
        InstrumentParameters instrument (node);
        instrument.addListener (&listener);
        // Both a preset move and a layer move within preset 0 post updates before the wrapper goes
        // out of scope.
        node.moveChild (0, 1, nullptr);
        instrument.getPreset (0)->getState().appendChild (juce::ValueTree (StateIds::LAYER), nullptr);
        instrument.getPreset (0)->getState().appendChild (juce::ValueTree (StateIds::LAYER), nullptr);
        instrument.getPreset (0)->getState().moveChild (0, 1, nullptr);
    }

    ASSERT_TRUE (MessageLoop::deliverPosted());
    // The listener outlives the wrapper, so an empty record shows that the posted updates were
    // dropped when the wrapper was destroyed.
    EXPECT_TRUE (listener.events.isEmpty());
}
} // namespace

/*
 * Tests PresetParameters as a wrapper around a PRESET ValueTree. At construction it fills in
 * missing EQ defaults and caches properties in atomics that the tests read with load(). It turns
 * property changes at preset, layer and sample depth into narrow listener calls, keeps layer
 * wrappers numbered as layers are added and removed, and reports samples added to or removed from
 * a layer. A reorder is rebuilt only when MessageLoop::deliverPosted() runs the posted message,
 * and setState redirects the wrapper without rebuilding it.
 */
#include "model/PresetParameters.h"
#include "model/StateIds.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
struct RecordingPresetListener : public PresetParameters::Listener
{
    void voiceSettingsChanged() override            { events.add ("voice"); }
    void modulationSettingsChanged() override       { events.add ("modulation"); }
    void layerChanged() override                    { events.add ("layer"); }
    void sampleChanged() override                   { events.add ("sample"); }
    void sampleKeyRangeChanged() override           { events.add ("sampleKeyRange"); }
    void sampleVelocityRangeChanged() override      { events.add ("sampleVelocityRange"); }
    void sampleRootNoteChanged() override           { events.add ("sampleRootNote"); }
    void layerNameChanged() override                { events.add ("layerName"); }
    void layerKeyRangeChanged() override            { events.add ("layerKeyRange"); }
    void layerAdded (int index, int id) override    { events.add ("layerAdded " + juce::String (index) + " " + juce::String (id)); }
    void layerRemoved (int index, int id) override  { events.add ("layerRemoved " + juce::String (index) + " " + juce::String (id)); }
    void layersRebuilt() override                   { events.add ("layersRebuilt"); }

    // The report carries the file name plus the layer/sample indices and the layer/sample IDs, so
    // a single string pins down every argument.
    void layerSampleAdded (const juce::File& file, SampleIndices indices, SampleIDs ids) override
    {
        events.add ("layerSampleAdded " + file.getFileName() + " " + juce::String (indices.layerIndex) + "/"
                    + juce::String (indices.sampleIndex) + " " + juce::String (ids.layerID) + "/" + juce::String (ids.sampleID));
    }

    void layerSampleRemoved (SampleIndices indices, SampleIDs ids) override
    {
        events.add ("layerSampleRemoved " + juce::String (indices.layerIndex) + "/" + juce::String (indices.sampleIndex)
                    + " " + juce::String (ids.layerID) + "/" + juce::String (ids.sampleID));
    }

    juce::StringArray events;
};

// The sample index is written only when one is given, so a test can store an index that does not
// match the sample's position.
juce::ValueTree makeSample (int sampleID, const juce::String& path, juce::var storedIndex = {})
{
    juce::ValueTree sample (StateIds::SAMPLE);

    if (! storedIndex.isVoid())
        sample.setProperty (StateIds::sampleIndex, storedIndex, nullptr);

    sample.setProperty (StateIds::sampleID, sampleID, nullptr);
    sample.setProperty (StateIds::sampleFilePath, path, nullptr);
    return sample;
}

// Sample IDs are layerID * 10 + position, so layer 2 holds samples 20 and 21.
juce::ValueTree makeLayer (int layerID, int numSamples)
{
    juce::ValueTree layer (StateIds::LAYER);
    layer.setProperty (StateIds::layerID, layerID, nullptr);

    for (int i = 0; i < numSamples; ++i)
        layer.appendChild (makeSample (layerID * 10 + i, "/samples/s" + juce::String (i) + ".wav"), nullptr);

    return layer;
}

// Layer IDs run from 1, and every layer has two samples.
juce::ValueTree makePreset (int numLayers)
{
    juce::ValueTree preset (StateIds::PRESET);

    for (int i = 0; i < numLayers; ++i)
        preset.appendChild (makeLayer (i + 1, 2), nullptr);

    return preset;
}

TEST (PresetParametersTest, MissingEqSettingsGetTheirDefaultsAndNothingElseIsFilledIn)
{
    auto node = makePreset (0);
    // These two EQ values already exist and must not be replaced by defaults, including the zero
    // for eqMidFc.
    node.setProperty (StateIds::eqMidFc, 0, nullptr);
    node.setProperty (StateIds::eqHighQ, 3, nullptr);
    node.setProperty (StateIds::numVoices, 8, nullptr);

    PresetParameters preset (node, 0);

    EXPECT_TRUE (node[StateIds::eqMidQ].isDouble());
    // The default is a float widened to double, so 0.707f is stored as 0.7070000171661377 rather
    // than as 0.707.
    EXPECT_EQ ((double) node[StateIds::eqMidQ], (double) 0.707f);
    EXPECT_EQ ((double) node[StateIds::eqMidQ], 0.7070000171661377);
    EXPECT_EQ ((double) node[StateIds::eqLowFc], 125.0);
    EXPECT_EQ ((double) node[StateIds::eqHighFc], 8000.0);
    EXPECT_TRUE (node[StateIds::eqLowGain].isDouble());
    EXPECT_EQ ((int) node[StateIds::eqMidFc], 0);
    EXPECT_EQ ((int) node[StateIds::eqHighQ], 3);

    EXPECT_FALSE (node.hasProperty (StateIds::drive));
    EXPECT_FALSE (node.hasProperty (StateIds::compressorRatio));
    // The three properties set above plus the seven EQ defaults that were still missing; drive and
    // the compressor settings get no default.
    EXPECT_EQ (node.getNumProperties(), 3 + 7);

    EXPECT_EQ (preset.numVoices.load(), 8.0f);
    EXPECT_EQ (preset.eqMidQ.load(), 0.707f);
    EXPECT_EQ (preset.eqMidFc.load(), 0.0f);
    // Properties left unset are cached as 0.
    EXPECT_EQ (preset.drive.load(), 0.0f);
    EXPECT_EQ (preset.compressorRatio.load(), 0.0f);
    EXPECT_EQ (preset.compressorMix.load(), 0.0f);
    // The index passed to the constructor is not written into the node.
    EXPECT_FALSE (node.hasProperty (StateIds::presetIndex));
}

struct NotificationCase
{
    const char* description;
    // Selects the node that receives the change: 0 is the preset itself, 1 is its first layer, and
    // 2 is the second sample of that layer.
    int level; // 0 preset, 1 layer, 2 sample
    const juce::Identifier* property;
    const char* expected;
};

TEST (PresetParametersTest, PropertyChangesBecomeNarrowNotifications)
{
    // An empty expectation means no callback at all. Layer and sample changes give their narrow
    // callback first and then the general layer or sample one; sampleLength only gives the general
    // one.
    const NotificationCase cases[] {
        { "synth mode", 0, &StateIds::synthMode, "voice" },
        { "voices", 0, &StateIds::numVoices, "voice" },
        { "glide", 0, &StateIds::glideTime, "modulation" },
        { "bend range", 0, &StateIds::pitchBendRange, "modulation" },
        { "lfo", 0, &StateIds::lfoDepth, "modulation" },
        { "envelope", 0, &StateIds::sustain, "" },
        { "eq", 0, &StateIds::eqHighGain, "" },
        { "compressor", 0, &StateIds::compressorKnee, "" },
        { "preset name", 0, &StateIds::presetName, "" },
        { "layer name", 1, &StateIds::layerName, "layerName,layer" },
        { "layer key range", 1, &StateIds::keyEnd, "layerKeyRange,layer" },
        { "layer gain", 1, &StateIds::layerGain, "layer" },
        { "sample key range", 2, &StateIds::keyStart, "sampleKeyRange,sample" },
        { "sample root", 2, &StateIds::rootNote, "sampleRootNote,sample" },
        { "sample velocity", 2, &StateIds::velEnd, "sampleVelocityRange,sample" },
        { "sample uncached", 2, &StateIds::sampleLength, "sample" },
    };

    auto node = makePreset (1);
    PresetParameters preset (node, 0);
    RecordingPresetListener listener;
    preset.addListener (&listener);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        listener.events.clear();

        auto target = c.level == 0 ? node : c.level == 1 ? node.getChild (0) : node.getChild (0).getChild (1);
        // 42.5 is written as a double, and the cached fields below read it back as a float.
        target.setProperty (*c.property, 42.5, nullptr);

        EXPECT_EQ (listener.events.joinIntoString (","), juce::String (c.expected));
    }

    // A whole group is re-read when one of its members changes.
    EXPECT_EQ (preset.sustain.load(), 42.5f);
    EXPECT_EQ (preset.lfoDepth.load(), 42.5f);
    EXPECT_EQ (preset.eqHighGain.load(), 42.5f);
    // eqMidQ was never written, but it is re-read together with eqHighGain and keeps its 0.707
    // default.
    EXPECT_EQ (preset.eqMidQ.load(), 0.707f);
    EXPECT_EQ (preset.compressorKnee.load(), 42.5f);
}

TEST (PresetParametersTest, VelocityChangesArePrintedOncePerChange)
{
    auto node = makePreset (1);
    PresetParameters preset (node, 0);
    auto sample = node.getChild (0).getChild (0);

    testing::internal::CaptureStdout();
    sample.setProperty (StateIds::velEnd, 100, nullptr);
    // Writing the same value again sends no change, so two writes of 100 give one line and
    // velStart gives the second.
    sample.setProperty (StateIds::velEnd, 100, nullptr);
    sample.setProperty (StateIds::velStart, 1, nullptr);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Preset velocity changed\nPreset velocity changed\n");
}

TEST (PresetParametersTest, PresetIndexFieldFollowsTheProperty)
{
    auto node = makePreset (0);
    PresetParameters preset (node, 4);
    EXPECT_EQ (preset.getPresetIndex(), 4);

    // The cached index follows later writes to the property, not only the constructor argument.
    node.setProperty (StateIds::presetIndex, 1, nullptr);
    EXPECT_EQ (preset.getPresetIndex(), 1);
}

TEST (PresetParametersTest, LayersAreAddedRemovedAndRenumbered)
{
    auto node = makePreset (3);
    PresetParameters preset (node, 0);
    RecordingPresetListener listener;
    preset.addListener (&listener);
    EXPECT_EQ (preset.getNumLayers(), 3);
    EXPECT_EQ (preset.layerCount.load(), 3);

    // The appended layer has ID 9 and no samples; its wrapper writes layerIndex 0 rather than its
    // position 3, and the event reports index 0.
    node.appendChild (makeLayer (9, 0), nullptr);
    ASSERT_EQ (preset.getNumLayers(), 4);
    EXPECT_TRUE (node.getChild (3)[StateIds::layerIndex].isInt());
    EXPECT_EQ ((int) node.getChild (3)[StateIds::layerIndex], 0);
    // The new layer writes its index while the preset listens, which reaches listeners first.
    EXPECT_EQ (listener.events.joinIntoString (","), "layer,layerAdded 0 9");

    listener.events.clear();
    // Renumbering writes into each of the three remaining layers, giving three layer events before
    // "layerRemoved 0 1" for position 0 and ID 1.
    node.removeChild (0, nullptr);

    // Renumbering writes layerIndex into the remaining layers, which reaches listeners as layer changes.
    EXPECT_EQ (listener.events.joinIntoString (","), "layer,layer,layer,layerRemoved 0 1");
    EXPECT_EQ (preset.layerCount.load(), 3);
    ASSERT_EQ (preset.getNumLayers(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ ((int) node.getChild (i)[StateIds::layerIndex], i);
        EXPECT_EQ (preset.getLayer (i)->getLayerIndex(), i);
    }
}

TEST (PresetParametersTest, SampleReportsNameTheirFileOrAreDropped)
{
    auto node = makePreset (2);
    PresetParameters preset (node, 0);
    RecordingPresetListener listener;
    preset.addListener (&listener);

    // The report looks the sample up by its stored index: 2 is its position, so it is found.
    node.getChild (1).appendChild (makeSample (77, "/samples/Kick.wav", 2), nullptr);
    // An empty path names no file.
    node.getChild (1).appendChild (makeSample (78, "", 3), nullptr);
    // A stored index beyond the wrappers finds none.
    node.getChild (1).appendChild (makeSample (79, "/samples/Snare.wav", 9), nullptr);
    // Removing sample 0 of the second layer (ID 2) reports indices 1/0 and IDs 2/20.
    node.getChild (1).removeChild (0, nullptr);

    SCOPED_TRACE (listener.events.joinIntoString (","));
    EXPECT_TRUE (listener.events.contains ("layerSampleAdded Kick.wav 1/2 2/77"));
    EXPECT_FALSE (listener.events.joinIntoString (",").contains ("/78"));
    EXPECT_FALSE (listener.events.joinIntoString (",").contains ("/79"));
    EXPECT_TRUE (listener.events.contains ("layerSampleRemoved 1/0 2/20"));
}

TEST (PresetParametersTest, MovingASampleRebuildsTheLayersAsynchronously)
{
    auto node = makePreset (2);
    PresetParameters preset (node, 0);
    RecordingPresetListener listener;
    preset.addListener (&listener);

    // In layer 2, [20, 21] becomes [21, 20]; the layer move then puts layer 2 first. Neither move
    // notifies before the posted message runs.
    node.getChild (1).moveChild (0, 1, nullptr);
    node.moveChild (0, 1, nullptr);
    EXPECT_TRUE (listener.events.isEmpty());

    ASSERT_TRUE (MessageLoop::deliverPosted());

    // The wrappers follow the new child order.
    // The new wrappers write their indices during the rebuild; one rebuild for two triggers.
    EXPECT_EQ (listener.events.joinIntoString (","), "layer,sample,sample,layer,layersRebuilt");
    // Layer 0 is now the one with ID 2, and its first sample is 21, which shows that the rebuilt
    // wrappers follow the new child order.
    EXPECT_EQ (preset.getLayer (0)->layerID.load(), 2);
    EXPECT_EQ (preset.getLayer (0)->getSample (0)->sampleID.load(), 21);
    EXPECT_EQ ((int) node.getChild (0)[StateIds::layerIndex], 0);
}

TEST (PresetParametersTest, RedirectRecountsLayersWithoutRebuilding)
{
    PresetParameters preset (makePreset (1), 0);
    // The new node has three layers: layerCount reads 3, but the wrapper list still holds the
    // single layer wrapped at construction.
    preset.setState (makePreset (3));

    EXPECT_EQ (preset.layerCount.load(), 3);
    EXPECT_EQ (preset.getNumLayers(), 1);
}
} // namespace

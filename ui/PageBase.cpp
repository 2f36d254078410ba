/*
 * Frame shared by the wizard's pages: paints the checked monolith's screenshot faintly behind the
 * page, keeps itself out of the accessibility tree, and gives pages one message style and a way to
 * read their message back.
 */
#include "ui/PageBase.h"

InstallerComponent::PageBase::PageBase (InstallerComponent& ownerComponent)
    : owner (ownerComponent)
{
}

void InstallerComponent::PageBase::paint (juce::Graphics& g)
{
    // Nothing is drawn until a check has succeeded and supplied a valid screenshot.
    if (owner.checked == nullptr || ! owner.checked->screenshot.isValid())
        return;

    const auto& screenshot = owner.checked->screenshot;

    g.setOpacity (0.2f);
    g.drawImage (screenshot, getLocalBounds().reduced (12).toFloat(),
                 juce::RectanglePlacement::stretchToFit, false);
}

std::unique_ptr<juce::AccessibilityHandler> InstallerComponent::PageBase::createAccessibilityHandler()
{
    // Only a frame: screen readers meet its message or licence text directly.
    return createIgnoredAccessibilityHandler (*this);
}

juce::String InstallerComponent::PageBase::getMessage() const
{
    // The first Label child in child order gives the message; a page without a label gives an
    // empty string.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<const juce::Label*> (child))
            return label->getText();

    return {};
}

void InstallerComponent::PageBase::applyMessageStyle (juce::Label& label)
{
    label.setFont (juce::Font (20.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize (juce::BorderSize<int> (12));
}

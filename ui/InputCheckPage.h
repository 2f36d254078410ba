#pragma once

#include "ui/JobPage.h"

/** Checks the monolith on the worker; moves on to the welcome page or the error page. */
class InstallerComponent::InputCheckPage : public InstallerComponent::JobPage
{
public:
    class InputCheckJob : public Job
    {
    public:
        InputCheckJob (InstallerEngine& engine, const juce::File& monolith);

        /** What the check proved and prepared, set by the worker; null after a failed check. */
        std::unique_ptr<CheckedMonolith> checked;
    };

    explicit InputCheckPage (InstallerComponent& owner);
    ~InputCheckPage() override = default;

private:
    void takeResults (Job& ended) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputCheckPage)
};

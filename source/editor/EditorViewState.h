#pragma once

// Which of the window's three views shows: the simplified or the advanced control set, or the
// options panel over both. The mode button closes the panel before it switches sets.
class EditorViewState
{
public:
    bool settingsVisible() const noexcept { return settings; }
    bool advancedMode() const noexcept { return advanced; }

    void pressModeButton() noexcept
    {
        if (settings)
            settings = false;
        else
            advanced = !advanced;
    }

    void pressSettingsButton() noexcept { settings = !settings; }

private:
    bool settings = false;
    bool advanced = false;
};

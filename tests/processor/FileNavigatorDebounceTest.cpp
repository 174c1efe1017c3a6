#include "processor/FileNavigatorDebounce.h"
#include "processor/FolderNavigator.h"
#include "processor/NavigationTestSupport.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace
{
using Names = std::vector<std::string>;

// The slider wired as the editor wires it: value changes go through the debounce to the navigator.
class NavigatorScrub : public ::testing::Test
{
protected:
    SampleFolder folder{"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
    RecordingLoader loader;
    FolderNavigator navigator{loader};
    FileNavigatorDebounce debounce{[this](int index) { navigator.navigateToFileIndex(index); }};

    void SetUp() override { loader.setCurrent(folder["a.wav"]); }

    // Runs the message loop until a load starts, then a little longer for any that should not.
    void letTheSliderRest(size_t expectedLoads)
    {
        pumpMessagesUntil([&] { return loader.attempts.size() >= expectedLoads; }, 2000);
        pumpMessages(30);
    }
};

TEST_F(NavigatorScrub, LoadsOnlyWhereTheSliderRests)
{
    // The test runs on the message thread, so no timer can fire between these moves.
    for (const double value : {0.0, 1.0, 2.0, 3.0, 4.0, 3.6})
        debounce.sliderValueChanged(value);
    EXPECT_TRUE(loader.attempts.empty());
    EXPECT_TRUE(debounce.isWaiting());

    letTheSliderRest(1);
    EXPECT_EQ(loader.attemptedNames(), (Names{"d.wav"}));
    EXPECT_FALSE(debounce.isWaiting());
}

TEST_F(NavigatorScrub, EveryRestLoadsItsOwnFile)
{
    debounce.sliderValueChanged(1.0);
    letTheSliderRest(1);
    debounce.sliderValueChanged(4.9);
    letTheSliderRest(2);
    EXPECT_EQ(loader.attemptedNames(), (Names{"b.wav", "e.wav"}));
}

TEST_F(NavigatorScrub, TheEditorsOwnSliderUpdatesAreNotScrubs)
{
    debounce.withoutCallbacks([&] { debounce.sliderValueChanged(3.0); });
    EXPECT_FALSE(debounce.isWaiting());
    pumpMessages(30);
    EXPECT_TRUE(loader.attempts.empty());

    // The mute ends with the update.
    debounce.sliderValueChanged(2.0);
    letTheSliderRest(1);
    EXPECT_EQ(loader.attemptedNames(), (Names{"c.wav"}));
}

TEST_F(NavigatorScrub, ValuesNoIndexCanHoldLandOnTheEnds)
{
    struct Case
    {
        double value;
        int pending;
    };
    const Case cases[] = {{2.99, 2}, {-0.5, 0}, {1e12, INT_MAX}, {-1e12, INT_MIN}, {std::nan(""), 0}};
    for (const auto& c : cases)
    {
        debounce.sliderValueChanged(c.value);
        EXPECT_EQ(debounce.getPendingIndex(), c.pending) << c.value;
    }
    debounce.cancel();
}
} // namespace

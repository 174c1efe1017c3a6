#include "processor/TunnelController.h"

#include <cmath>
#include <utility>

namespace
{
// Truncates toward zero; NaN and values beyond the bounds land on the bounds.
int truncatedWithin(std::optional<float> value, int lowest, int highest, int fallback)
{
    if (!value.has_value() || std::isnan(*value))
        return fallback;
    return static_cast<int>(
        juce::jlimit<float>(static_cast<float>(lowest), static_cast<float>(highest), std::trunc(*value)));
}
} // namespace

TunnelController::TunnelController(CurrentFileLoader& fileLoader, FolderNavigator& folderNavigator,
                                   const ParameterReader& parameterReader, juce::Random randomSource)
    : loader(fileLoader), navigator(folderNavigator), parameters(parameterReader), random(randomSource),
      tunnelTimer([this] { endTunnel(); })
{
}

int TunnelController::jumpDistance(const ParameterReader& reader)
{
    // The upper bound only keeps 2 * D + 1 an int; any jump past the folder's size wraps anyway.
    constexpr int farthest = 1 << 20;
    return truncatedWithin(reader.getValue(Param::tunnelDistance), 1, farthest, 1);
}

int TunnelController::timedDurationMs(const ParameterReader& reader)
{
    return truncatedWithin(reader.getValue(Param::tunnelDurationMs), shortestTimedTunnelMs,
                           longestTimedTunnelMs, shortestTimedTunnelMs);
}

int TunnelController::drawOffset(int distance)
{
    // Uniform over -D..-1 and 1..D: draw from 0..2D and redraw the middle.
    int r = distance;
    while (r == distance)
        r = random.nextInt(2 * distance + 1);
    return r - distance;
}

void TunnelController::setActive(bool active)
{
    tunnelActive = active;
    if (onTunnelActiveChanged)
        onTunnelActiveChanged(active);
}

void TunnelController::beginTunnel(bool breakTriggered)
{
    if (shuttingDown)
        return;

    endTunnel();
    tunnelReturnPath = loader.getCurrentFilePath();
    const int distance = jumpDistance(parameters);
    setActive(true);

    // With no file, or a jump that comes round to the same file, nothing loads but the tunnel
    // still runs its course.
    navigator.navigateToSiblingFile(drawOffset(distance));

    if (breakTriggered)
        tunnelTimer.start(timedDurationMs(parameters));
}

void TunnelController::endTunnel()
{
    tunnelTimer.stop();
    if (!tunnelActive)
        return;

    setActive(false);
    const auto returnPath = std::exchange(tunnelReturnPath, {});
    if (!shuttingDown && juce::File::isAbsolutePath(returnPath) && juce::File(returnPath).existsAsFile())
        loader.attemptFilePreload(juce::File(returnPath));
}

void TunnelController::refresh(const std::function<bool()>& takeBreakTunnelRequest)
{
    if (shuttingDown)
        return;

    if (!tunnelActive && takeBreakTunnelRequest && takeBreakTunnelRequest())
        beginTunnel(true);

    if (tunnelTimer.isRunning())
        return;

    const bool enabled = parameters.getValue(Param::tunnelEnabled).value_or(0.0f) >= 0.5f;
    if (enabled && !tunnelActive)
        beginTunnel(false);
    else if (!enabled && tunnelActive)
        endTunnel();
}

void TunnelController::toggleFromKey()
{
    if (tunnelActive)
        endTunnel();
    else
        beginTunnel(false);
}

void TunnelController::shutDown()
{
    shuttingDown = true;
    endTunnel();
}

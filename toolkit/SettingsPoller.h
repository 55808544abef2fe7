#pragma once

// The polling role of the meters that follow a sibling's stored settings: one open window per
// loaded deliverable re-reads them periodically. The first window constructed takes the role;
// when its owner closes, another open window takes it at its next tick and counts from there.
// Message thread only.
namespace qiv
{
// One per loaded deliverable (a static of the product): whether some open window holds the role.
struct PollerClaim
{
    bool pollerClaimed = false;
};

class SettingsPoller
{
public:
    // Takes the role when nobody holds it.
    explicit SettingsPoller (PollerClaim& sharedClaim) : claim (sharedClaim)
    {
        if (! claim.pollerClaimed)
        {
            claim.pollerClaimed = true;
            ownsPoller = true;
            pollTicks = 0;
        }
    }

    ~SettingsPoller()
    {
        if (ownsPoller)
            claim.pollerClaimed = false;
    }

    // One display tick. A window that holds the role reloads on every 1501st tick of its own
    // (true: reload now); one that takes the role on this tick starts counting on the next.
    bool tick()
    {
        const bool ownedAtStart = ownsPoller;
        if (! claim.pollerClaimed)
        {
            claim.pollerClaimed = true;
            pollTicks = 0;
            ownsPoller = true;
        }

        if (! ownedAtStart)
            return false;
        if (pollTicks < 1500)
        {
            ++pollTicks;
            return false;
        }
        pollTicks = 0;
        return true;
    }

    bool ownsPoller = false;
    int pollTicks = 0;

private:
    PollerClaim& claim;

    SettingsPoller (const SettingsPoller&) = delete;
    SettingsPoller& operator= (const SettingsPoller&) = delete;
};
} // namespace qiv

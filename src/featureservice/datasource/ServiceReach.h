// A feature service that stayed silent for a whole time-out, or could not be reached, is taken as such until another
// time-out has passed: the layers of a draw, or the classes of a synchronisation, would otherwise each wait out one of
// their own before the user hears of it.
#pragma once

#include "plexa/FeatureService.h"

// A request that failed so waited out a time-out, or could not be sent: one more would fare no better. A connection
// that was cut is quick to try again.
bool IsOutOfReach(HRESULT code) noexcept;

// Throws the failure that the service's last request met, while it stands.
void RequireInReach(TextView url);
// After a failed request of the service: keeps the failure when the service was silent or could not be reached.
void NoteFailure(IServiceConnection* connection, TextView url, HRESULT code);

// Sends a request of the service at that address, or throws at once what its last one met.
template <class Send>
auto SendWithinReach(IServiceConnection* connection, TextView url, Send send)
{
    RequireInReach(url);
    try
    {
        return send();
    }
    catch (const ComFailure& failure)
    {
        NoteFailure(connection, url, failure.code);
        throw;
    }
}

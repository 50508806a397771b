#pragma once
// The JACK back end's supervisor thread: joins the server, watches it, rejoins after it died, and
// closes the client at the end (when the link's Stop is set). Its JACK calls may block on a server
// that does not answer; nothing waits for it longer than a bound.
#include <memory>

#include "host/sound/midi_systems/os/jack_session.h"

namespace host::jack {

void Supervise(std::shared_ptr<Link> shared);

}  // namespace host::jack

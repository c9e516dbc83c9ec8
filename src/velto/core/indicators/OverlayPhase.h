#pragma once

namespace velto {

// The look an indicator's state asks its view for. Separate from the
// driver's own record of the session (RecordingOverlay::Phase).
enum class OverlayPhase { hidden, recording, transcribing };

}  // namespace velto

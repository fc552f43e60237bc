#pragma once

/// Which trim-line section the crop panel shows: the helmet lines of the head
/// socket design workspace, the leg trim line of the lower-extremity workspace,
/// the insole outline of the insoles workspace, or none. The values are those
/// of TrimLineKindSelectedEvent::kind.
enum class TrimLineKind : int {
    None = 0,
    Helmet = 1,
    Leg = 2,
    Insole = 3,
};

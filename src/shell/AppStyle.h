#pragma once

#include <QString>

/// The application-wide widget style sheet: spin boxes and line edits with
/// rounded borders, a focus colour and flat step buttons. Start-up installs
/// the light variant as the application style sheet.
QString spinBoxStyle(bool dark);

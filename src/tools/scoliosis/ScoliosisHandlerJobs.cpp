#include "tools/scoliosis/ScoliosisHandler.h"

namespace scoliosis {

/// Stand-in until the mould job lands: what the job hands back.
struct MouldJobResult { };

// Stand-in until the mould job and the shell build land: changes nothing, reports nothing.
void ScoliosisHandler::startMouldJob()
{
}

// Stand-in until the mould job and the shell build land: changes nothing, reports nothing.
void ScoliosisHandler::finishMouldJob(MouldJobResult)
{
}

// Stand-in until the mould job and the shell build land: changes nothing, reports nothing.
void ScoliosisHandler::buildShell()
{
}

// Stand-in until the mould job and the shell build land: changes nothing, reports nothing.
void ScoliosisHandler::finishShellJob(ShellResult, const BraceDesign&, bool)
{
}

// Stand-in until the mould job and the shell build land: changes nothing, reports nothing.
void ScoliosisHandler::postShellProgress(int, const std::string&)
{
}

} // namespace scoliosis

#include "infrastructure/logging/SealedLogUploader.h"

#include <QTimer>

namespace infrastructure::logging {

SealedLogUploader::SealedLogUploader(Config config, QObject* parent, QNetworkAccessManager*)
    : QObject(parent)
    , m_config(std::move(config))
{
}

SealedLogUploader::~SealedLogUploader() = default;

void SealedLogUploader::start()
{
    m_started = true;
}

void SealedLogUploader::requestScan()
{
    m_scanRequests.fetch_add(1);
}

void SealedLogUploader::uploadBeforeClose(std::function<void()> done, int)
{
    if (done)
        QTimer::singleShot(0, this, std::move(done));
}

} // namespace infrastructure::logging

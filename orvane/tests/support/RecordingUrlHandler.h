#pragma once
// Stands in for the desktop's viewers while it is alive: records every URL of a scheme opened
// through QDesktopServices instead of starting a program.

#include <QObject>
#include <QString>
#include <QUrl>
#include <vector>

class RecordingUrlHandler : public QObject {
    Q_OBJECT
public:
    explicit RecordingUrlHandler(QString scheme = QStringLiteral("file"));
    ~RecordingUrlHandler() override;
    RecordingUrlHandler(const RecordingUrlHandler&) = delete;
    RecordingUrlHandler& operator=(const RecordingUrlHandler&) = delete;

    const std::vector<QUrl>& Urls() const { return m_urls; }

public slots:
    void Open(const QUrl& url) { m_urls.push_back(url); }

private:
    QString m_scheme;
    std::vector<QUrl> m_urls;
};

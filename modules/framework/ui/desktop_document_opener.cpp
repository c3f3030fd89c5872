#include "modules/framework/ui/desktop_document_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace modules::framework {

// Turns the path into a file URL for the desktop's default handler; false when it cannot be
// opened.
bool DesktopDocumentOpener::open(const std::filesystem::path& file) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

}  // namespace modules::framework

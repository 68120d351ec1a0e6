// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialoguesFichier.h"

#include "emplacement.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace kesmar {

namespace {

// « Tableur (CSV ;) (*.csv) » → « csv ».
QString extension(const QString &filtre) {
    // The pattern wants a single extension in brackets at the very end: « Images (*.png *.jpg) »
    // does not match and gives an empty suffix. Being static, the expression is compiled once and
    // reused.
    static const QRegularExpression motif(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)\\s*$"));
    const auto m = motif.match(filtre);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

std::optional<DialoguesFichier::Choix> DialoguesFichierQt::Enregistrer(QWidget *parent, const QString &titre,
                                                                       const QString &propose,
                                                                       const QStringList &filtres) {
    QFileDialog d(parent, titre);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setOption(QFileDialog::DontConfirmOverwrite);
    d.setNameFilters(filtres);
    if (!filtres.isEmpty()) {
        d.selectNameFilter(filtres.first());
        d.setDefaultSuffix(extension(filtres.first()));
    }
    // The suffix follows the filter: after a switch away from « (*.csv) », a bare name must get
    // the new extension and not csv.
    QObject::connect(&d, &QFileDialog::filterSelected, &d, [&d](const QString &f) { d.setDefaultSuffix(extension(f)); });
    d.selectFile(propose);
    // Cancelling and an empty selection both come back as nullopt, so the caller has one case to
    // handle.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    // indexOf gives -1 when the filter is not in the list; the maximum turns that into 0, so the
    // position is not negative.
    return Choix{d.selectedFiles().first(), static_cast<int>(std::max<qsizetype>(0, filtres.indexOf(d.selectedNameFilter())))};
}

QString DossierDocuments() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt can name a documents folder that does not exist on disk, hence the test.
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}

QString DossierPropose(const QString &genre) {
    const QSettings reglages(FichierReglages(), QSettings::IniFormat);
    const QString dernier = reglages.value(QStringLiteral("dossiers/") + genre).toString();
    // The folder may have been removed or renamed since it was stored.
    if (!dernier.isEmpty() && QFileInfo(dernier).isDir()) return dernier;
    return DossierDocuments();
}

void RetenirDossier(const QString &genre, const QString &fichier) {
    const QString dossier = QFileInfo(fichier).absolutePath();
    QSettings reglages(FichierReglages(), QSettings::IniFormat);
    // The same folder again writes nothing.
    if (reglages.value(QStringLiteral("dossiers/") + genre).toString() != dossier)
        reglages.setValue(QStringLiteral("dossiers/") + genre, dossier);
}

}  // namespace kesmar

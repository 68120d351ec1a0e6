// SPDX-License-Identifier: GPL-3.0-or-later
// Le chargement du module des graphiques (côté programme).
#include "moduleGraphiques.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace kesmar {

// Locates the charts plugin on disk, loads it on demand and hands out its factory. Fabrique keeps
// the pointer after a success, while a failure keeps nothing, so the next call starts again from
// the file check.
QString NomModuleGraphiques() { return QStringLiteral("kesmar-graphiques.so"); }

QString DossierModules(const QString &dossierProgramme) {
    // cleanPath folds ".." textually: /opt/x/bin with ../lib gives /opt/x/lib.
    return QDir::cleanPath(QDir(dossierProgramme).filePath(QStringLiteral(KESMAR_MODULES_RELATIF)));
}

ModuleGraphiques::ModuleGraphiques(QString dossier) : dossier_(std::move(dossier)) {}

// Defined here because unique_ptr needs the complete QPluginLoader type, which the header only
// declares.
ModuleGraphiques::~ModuleGraphiques() = default;

QString ModuleGraphiques::chemin() const { return QDir(dossier_).filePath(NomModuleGraphiques()); }

FabriqueGraphiques *ModuleGraphiques::Fabrique(QString &erreur) {
    // erreur is left as it was on this path, so test the returned pointer, not the text.
    if (fabrique_) return fabrique_;
    const QString fichier = chemin();
    const QString suite = QStringLiteral(" Les autres fenêtres de kesmar restent utilisables ; "
                                         "réinstaller kesmar remettra les graphiques en place.");
    if (!QFileInfo(fichier).isFile()) {
        erreur = QStringLiteral("Les graphiques ne peuvent pas s'ouvrir : leur module « %1 » est introuvable.")
                     .arg(fichier) + suite;
        return nullptr;
    }
    chargeur_ = std::make_unique<QPluginLoader>(fichier);
    // Jamais déchargé : une fenêtre qu'il a faite peut vivre plus longtemps que ce chargeur.
    chargeur_->setLoadHints(QLibrary::PreventUnloadHint);
    QObject *racine = chargeur_->instance();
    // instance() gives null when loading fails and qobject_cast passes null through, so one test
    // covers both a failed load and a wrong interface.
    fabrique_ = qobject_cast<FabriqueGraphiques *>(racine);
    if (!fabrique_) {
        erreur = QStringLiteral("Les graphiques ne peuvent pas s'ouvrir : leur module « %1 » est abîmé "
                                "ou ne vient pas de cette version de kesmar.")
                     .arg(fichier) + suite;
        chargeur_.reset();
        return nullptr;
    }
    erreur.clear();
    return fabrique_;
}

}  // namespace kesmar

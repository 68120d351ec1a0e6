// SPDX-License-Identifier: GPL-3.0-or-later
#include "emplacement.h"

#include "demarrage.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kesmar {

namespace {
const QString kNom = QStringLiteral("Transactions.db");
const QString kCle = QStringLiteral("registre/dernier");
}  // namespace

QString RegistreParDefaut() {
    const QString donnees = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(donnees).filePath(QStringLiteral("kesmar/") + kNom);
}

QString FichierReglages() {
    // Un chemin explicite plutôt que QSettings() : le dossier suit XDG_CONFIG_HOME à chaque appel.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("kesmar/kesmar.conf"));
}

QString DernierRegistre() {
    const QSettings reglages(FichierReglages(), QSettings::IniFormat);
    return reglages.value(kCle).toString();
}

void RetenirRegistre(const QString &chemin) {
    // Stored as an absolute path: a relative one would point elsewhere when the next start has
    // another current folder.
    const QString absolu = QFileInfo(chemin).absoluteFilePath();
    QSettings reglages(FichierReglages(), QSettings::IniFormat);
    if (reglages.value(kCle).toString() == absolu) return;
    reglages.setValue(kCle, absolu);
}

Emplacement TrouverRegistre(const QStringList &arguments, const QString &dossierProgramme) {
    Emplacement e;
    if (!arguments.isEmpty()) {
        // A relative name is resolved against the current folder, an absolute one stays as it is.
        // Existence is not tested here: a mistyped name is still the one returned, with no
        // fallback to another register.
        e.chemin = QDir::current().absoluteFilePath(arguments.first());
        e.origine = Emplacement::Origine::LigneDeCommande;
        return e;
    }
    // Le dossier du programme avant le registre retenu : une copie déballée avec son propre
    // registre ouvre le sien, pas celui d'une autre installation.
    const QString programme = QDir(dossierProgramme).filePath(kNom);
    // An old Access file beside the program counts as much as a register: the path returned then
    // names a file still to be made by the conversion.
    if (QFileInfo(programme).isFile() || !AncienFichierAConvertir(programme).isEmpty()) {
        e.chemin = programme;
        e.origine = Emplacement::Origine::DossierProgramme;
        return e;
    }
    const QString dernier = DernierRegistre();
    if (!dernier.isEmpty()) {
        if (QFileInfo(dernier).isFile()) {
            e.chemin = dernier;
            e.origine = Emplacement::Origine::DernierOuvert;
            return e;
        }
        // The lost path is kept while the search falls through to the default place.
        // AccueilNecessaire() tests this field first, so the default register is not opened
        // silently instead.
        e.dernierIntrouvable = dernier;
    }
    e.chemin = RegistreParDefaut();
    e.origine = Emplacement::Origine::DossierDonnees;
    return e;
}

bool AccueilNecessaire(const Emplacement &e) {
    if (!e.dernierIntrouvable.isEmpty()) return true;
    // An old file beside the default place means no welcome window, since PreparerFichierDonnees()
    // offers the conversion itself. A missing file named on the command line does not lead here
    // either.
    return e.origine == Emplacement::Origine::DossierDonnees && !QFileInfo::exists(e.chemin) &&
           AncienFichierAConvertir(e.chemin).isEmpty();
}

}  // namespace kesmar

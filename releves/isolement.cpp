// SPDX-License-Identifier: GPL-3.0-or-later
#include "isolement.h"

#include "echange.h"
#include "enfant.h"

#include <QDir>
#include <QFileInfo>

namespace kesmar::releves {

// Has a kesmar-base child process read a statement and returns the decoded result, or throws one
// ErreurReleve with a sentence ready to show. The tool path found here is handed to
// LireReleveIsole, which starts the child, waits for it and checks its reply before using it.
QString OutilLecteur(const QString &dossierProgramme) { return enfant::TrouverKesmarBase(dossierProgramme); }

Releve LireReleveIsole(const QString &outil, const QString &chemin, const Options &options) {
    const QString nom = QDir::toNativeSeparators(chemin);
    if (outil.isEmpty())
        throw ErreurReleve(QStringLiteral("Le relevé « %1 » ne peut pas être lu : le lecteur de relevés « kesmar-base » "
                                          "est introuvable à côté du programme.")
                               .arg(nom));
    // The child gets an absolute path, while messages keep the path as the caller gave it.
    enfant::Enfant e(outil, {QStringLiteral("--lire-releve"), QFileInfo(chemin).absoluteFilePath(), EncoderOptions(options)},
                     nom);
    e.messageArret = QStringLiteral("Le relevé « %1 » ne peut pas être lu : le lecteur de relevés s'est arrêté en lisant "
                                    "ce fichier, qui est peut-être endommagé ; rien n'a été écrit.");
    e.messageNonLance = QStringLiteral("Le relevé « %1 » ne peut pas être lu : le lecteur de relevés « %2 » n'a pas pu "
                                       "être lancé.");
    enfant::Resultat r = e.Executer();
    if (!r.reussi()) throw ErreurReleve(r.message);
    try {
        // A child that ended normally may still have sent an ERREUR record, which surfaces here as
        // ErreurReleve.
        return DecoderReponse(r.sortie);
    } catch (const ReponseIllisible &) {
        // Must run before the throw: it puts the sentence into r.message.
        e.RefuserReponse(r);
        throw ErreurReleve(r.message);
    } catch (const ErreurReleve &x) {
        // Le lecteur a refusé le fichier : sa raison, et la ligne s'il la connaît.
        throw ErreurReleve(QStringLiteral("Le relevé « %1 » ne peut pas être lu : %2.").arg(nom, x.texte()));
    }
}

}  // namespace kesmar::releves

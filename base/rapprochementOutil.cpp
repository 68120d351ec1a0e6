// SPDX-License-Identifier: GPL-3.0-or-later
#include "rapprochementOutil.h"

#include "montants.h"
#include "outil.h"
#include "rapprochement.h"

#include <limits>

namespace kesmar::outil {

namespace {

// Prints one account's reconciliations as tab-separated columns, then a sentence on its ticked
// transactions still waiting. The arguments are checked in full before the file is opened, and the
// account's name is looked up before its lists are read, so an unknown account prints nothing. The
// code here only reads and formats; a badly written command leaves with code 2.
const QString kUsage = QStringLiteral("Usage : kesmar-base rapprochement FICHIER --compte ID");

}  // namespace

int CommandeRapprochement(const QStringList &a, QTextStream &sortie) {
    QString chemin;
    std::optional<std::int64_t> idCompte;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--compte")) {
            // A second --compte is refused rather than replacing the first, and so is one with no
            // value after it.
            if (idCompte || i + 1 >= a.size()) Refuser(kUsage, 2);
            bool ok = false;
            const qlonglong id = a[++i].trimmed().toLongLong(&ok);
            // toLongLong only guarantees 64 bits, while an id must fit in 32 here: 2147483648 is
            // refused although it is a number.
            if (!ok || id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
                Refuser(QStringLiteral("« %1 » n'est pas un id de compte (un nombre entier).").arg(a[i]), 2);
            idCompte = id;
        } else if (a[i].startsWith(QLatin1String("--")) || !chemin.isEmpty()) {
            Refuser(kUsage, 2);
        } else {
            chemin = a[i];
        }
    }
    // The file and --compte may come in either order, so what is missing is known only after the
    // loop.
    if (chemin.isEmpty() || !idCompte) Refuser(kUsage, 2);

    auto bd = OuvrirFichier(chemin);
    const QString nom = NomEntree(*bd, GenreEntree::Compte, *idCompte);  // Refus si le compte n'existe pas
    // Les colonnes au point décimal, comme les autres sorties de l'outil ; les phrases à la
    // française (TexteMontant).
    const QLocale c = QLocale::c();
    const std::vector<Rapprochement> liste = LireRapprochements(bd->base(), *idCompte);
    const PointeesEnAttente attente = LirePointeesEnAttente(bd->base(), *idCompte);

    sortie << QStringLiteral("Compte %1 « %2 »").arg(*idCompte).arg(nom) << Qt::endl;
    if (liste.empty()) {
        sortie << QStringLiteral("Aucun rapprochement.") << Qt::endl;
    } else {
        sortie << QStringLiteral("date du relevé\tsolde du relevé\tfait le\tétat") << Qt::endl;
        for (const Rapprochement &r : liste)
            sortie << r.dateReleve << u'\t' << TexteSolde(r.soldeReleve, c) << u'\t' << r.faitLe << u'\t'
                   << EtatRapprochement(r) << Qt::endl;
    }
    // Printed even when there is no reconciliation. As French requires, 0 takes the singular: « 0
    // transaction ».
    sortie << QStringLiteral("Pointées, pas encore rapprochées : %1, somme %2")
                  .arg(attente.nombre > 1 ? QStringLiteral("%1 transactions").arg(attente.nombre)
                                          : QStringLiteral("%1 transaction").arg(attente.nombre),
                       TexteMontant(attente.somme))
           << Qt::endl;
    return 0;
}

}  // namespace kesmar::outil

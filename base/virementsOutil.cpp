// SPDX-License-Identifier: GPL-3.0-or-later
#include "virementsOutil.h"

#include "outil.h"
#include "periodiques.h"
#include "tablesAnnexes.h"
#include "virements.h"

#include <limits>

namespace kesmar::outil {

namespace {

// Runs the command-line actions on transfers between accounts: link or unlink two transactions,
// list the transfers as tab-separated text, and check them for the file verification. The two
// commands check their arguments first, then open the file and leave the database work to the
// functions on Base. The check instead receives an open Base, reports what no longer holds, and
// changes it only when repair is asked for.
const QString kUsageLier = QStringLiteral("Usage : kesmar-base virement lier FICHIER ID_RETRAIT ID_DEPOT");
const QString kUsageDelier = QStringLiteral("Usage : kesmar-base virement delier FICHIER ID");

// Surrounding spaces are dropped, and the id must then fit a signed 32-bit integer: " 12 " gives
// 12, 2147483647 passes, 2147483648 is refused, as is empty text. Zero and negative ids pass here.
std::int64_t cle(const QString &texte) {
    bool ok = false;
    const qlonglong id = texte.trimmed().toLongLong(&ok);
    if (!ok || id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        Refuser(QStringLiteral("« %1 » n'est pas un id de transaction (un nombre entier).").arg(texte), 2);
    return id;
}

// Une colonne de la sortie : ni tabulation ni saut de ligne venus des détails ou des noms.
QString surUneLigne(const QString &t) {
    // Each offending character becomes one space, so the length stays the same: a tab inside a
    // name would otherwise shift every later column of its row.
    QString s = t;
    for (QChar &c : s)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return s;
}

// Pour les programmes : point décimal, sans groupes.
QString texteMontant(const Valeur &v) {
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3, and 12.50 as
    // 12.5. From 1e15 upwards the format switches to an exponent.
    if (v.estEntier() || v.estReel()) return QString::number(v.versDouble(), 'g', 15);
    return surUneLigne(v.versTexte());
}

}  // namespace

int CommandeVirement(const QStringList &a, QTextStream &sortie) {
    const QString action = a.isEmpty() ? QString() : a[0];
    if (action == QLatin1String("lier")) {
        if (a.size() != 4) Refuser(kUsageLier, 2);
        // Both ids are parsed before the file is opened, so a mistyped one is refused without
        // touching the database.
        const std::int64_t retrait = cle(a[2]), depot = cle(a[3]);
        auto bd = OuvrirFichier(a[1]);
        // Must come before the message, whose account names are looked up through the new link.
        LierVirement(*bd, retrait, depot);
        // Chaque moitié nomme le compte de l'autre.
        sortie << QStringLiteral("Les transactions %1 (« %2 ») et %3 (« %4 ») forment maintenant un virement.")
                      .arg(retrait)
                      .arg(AutreMoitieDe(*bd, depot)->nomCompte)
                      .arg(depot)
                      .arg(AutreMoitieDe(*bd, retrait)->nomCompte)
               << Qt::endl;
        return 0;
    }
    if (action == QLatin1String("delier")) {
        if (a.size() != 3) Refuser(kUsageDelier, 2);
        const std::int64_t index = cle(a[2]);
        auto bd = OuvrirFichier(a[1]);
        // Either half may be given; the call returns the other one. The message sorts them, so 12
        // or 7 gives the same text, "7 et 12".
        const std::int64_t autre = DelierVirement(*bd, index);
        sortie << QStringLiteral("Les transactions %1 et %2 ne forment plus un virement ; elles restent dans leurs comptes.")
                      .arg(std::min(index, autre))
                      .arg(std::max(index, autre))
               << Qt::endl;
        return 0;
    }
    // Also reached with no argument at all, since the action is then empty. No return follows, so
    // Refuser must not come back.
    Refuser(QStringLiteral("Usage : kesmar-base virement lier|delier FICHIER ..."), 2);
}

int CommandeVirements(const QStringList &a, QTextStream &sortie) {
    // A leading "--" is refused so that an option is not taken for a file name.
    if (a.size() != 1 || a[0].startsWith(QLatin1String("--"))) Refuser(QStringLiteral("Usage : kesmar-base virements FICHIER"), 2);
    auto bd = OuvrirFichier(a[0]);
    // The whole list is read before the header goes out, so a read that throws leaves no partial
    // table.
    const std::vector<VirementLu> liste = LireVirements(*bd);
    // The column order must match the fields written in the loop; without transfers, the header
    // stands alone.
    sortie << QStringLiteral("retrait\tdépôt\tdate\tmontant\tde\tvers\tdétails") << Qt::endl;
    for (const VirementLu &v : liste)
        sortie << v.indexRetrait << u'\t' << v.indexDepot << u'\t' << surUneLigne(v.date.versTexte()) << u'\t'
               << texteMontant(v.montant) << u'\t' << surUneLigne(v.compteRetrait) << u'\t' << surUneLigne(v.compteDepot)
               << u'\t' << surUneLigne(v.details.versTexte()) << Qt::endl;
    return 0;
}

namespace {

// Les virements périodiques dont l'opération ou le compte d'arrivée a disparu.
int verifierPeriodiques(Base &base, bool reparer, QTextStream &sortie) {
    const TableAnnexe &t = TablePeriodiquesVirement();
    // A foreign table is reported but neither read nor repaired, and does not count as a problem.
    if (EtatTableAnnexe(base, t) == EtatAnnexe::Etrangere) {
        sortie << QStringLiteral("  virements périodiques : ") << MessageTableEtrangere(t) << Qt::endl;
        return 0;
    }
    const std::vector<VirementPeriodiqueRompu> rompus = VirementsPeriodiquesRompus(base);
    if (rompus.empty()) return 0;
    sortie << (reparer ? QStringLiteral("  virements périodiques retirés (l'opération reste un simple retrait) :")
                       : QStringLiteral("  virements périodiques qui ne tiennent plus (« kesmar-base verifier --reparer "
                                        "FICHIER » les retire) :"))
           << Qt::endl;
    for (const VirementPeriodiqueRompu &r : rompus)
        sortie << QStringLiteral("    opération n° %1 : %2")
                      .arg(r.idPeriodique)
                      .arg(r.operationAbsente ? QStringLiteral("l'opération n'existe plus")
                                              : QStringLiteral("le compte d'arrivée n'existe plus"))
               << Qt::endl;
    if (!reparer) return static_cast<int>(rompus.size());
    // Removes exactly the entries just listed, hence a remaining count of 0.
    RetirerVirementsPeriodiques(base, rompus);
    return 0;
}

}  // namespace

// Adds up two independent checks, periodic transfers then links, so a foreign table in one does
// not stop the other. With 2 broken periodic transfers and 3 broken links, it returns 5 without
// repair and 0 with it.
int VerifierVirements(Base &base, bool reparer, QTextStream &sortie) {
    const int periodiques = verifierPeriodiques(base, reparer, sortie);
    if (EtatTableAnnexe(base, TableVirements()) == EtatAnnexe::Etrangere) {
        sortie << QStringLiteral("  virements : ") << MessageTableEtrangere(TableVirements()) << Qt::endl;
        return periodiques;
    }
    const std::vector<LienRompu> rompus = LiensRompus(base);
    if (rompus.empty()) return periodiques;
    sortie << (reparer ? QStringLiteral("  virements déliés (les transactions restent) :")
                       : QStringLiteral("  virements qui ne tiennent plus (« kesmar-base verifier --reparer FICHIER » "
                                        "les délie, les transactions restent) :"))
           << Qt::endl;
    for (const LienRompu &l : rompus)
        sortie << QStringLiteral("    retrait %1, dépôt %2 : %3").arg(l.indexRetrait).arg(l.indexDepot).arg(l.raison)
               << Qt::endl;
    // Without repair, the function leaves here, before anything is unlinked.
    if (!reparer) return periodiques + static_cast<int>(rompus.size());
    DelierLiens(base, rompus);
    return periodiques;
}

}  // namespace kesmar::outil

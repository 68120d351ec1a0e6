// SPDX-License-Identifier: GPL-3.0-or-later
#include "reglesOutil.h"

#include "apprentissage.h"
#include "outil.h"
#include "reglesCategories.h"
#include "tablesAnnexes.h"

#include <cmath>
#include <map>

namespace kesmar::outil {

namespace {

// Lists, adds, deletes and applies the category rules of a data file, and checks or rebuilds the
// learned categories for the verification command. CommandeRegles picks the action from the first
// word, and each action checks its arguments before opening the file, so a badly written command
// (code 2) leaves it untouched. Amounts are held as integers in ten-thousandths between
// lireMontant and texteMontant. VerifierApprentissage stands apart: it works on a database already
// open and returns 1 when it leaves a problem in place.
const QString kUsage = QStringLiteral(
    "Usage : kesmar-base regles FICHIER\n"
    "        kesmar-base regles ajouter FICHIER (--contient TEXTE | --motif MOTIF) --categorie ID "
    "[--type Dépôt|Retrait] [--min MONTANT] [--max MONTANT]\n"
    "        kesmar-base regles supprimer FICHIER ID\n"
    "        kesmar-base regles appliquer FICHIER [--apercu]");

// Dix-millièmes en texte, point décimal, au moins deux décimales (sortie pour les programmes).
QString texteMontant(std::int64_t dix) {
    const bool negatif = dix < 0;
    // The sign is removed in unsigned arithmetic, because the smallest 64-bit integer has no
    // positive counterpart.
    const std::uint64_t a = negatif ? std::uint64_t(0) - std::uint64_t(dix) : std::uint64_t(dix);
    // 125000 gives 12 and « 5000 », cut to « 12.50 »; 12345 keeps its four decimals, « 1.2345 ».
    // The padding to 4 digits keeps the zeros in front: 10500 gives « 1.05 », not « 1.5 ».
    QString frac = QStringLiteral("%1").arg(a % 10000, 4, 10, QChar(u'0'));
    while (frac.size() > 2 && frac.endsWith(u'0')) frac.chop(1);
    return (negatif ? QStringLiteral("-") : QString()) + QString::number(a / 10000) + u'.' + frac;
}

// Un montant écrit au point décimal (« 12.50 ») ou à la virgule, en dix-millièmes.
std::int64_t lireMontant(const QString &t) {
    QString s = t.trimmed();
    s.replace(u',', u'.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    // The upper limit keeps the product below within 64 bits: 1e14 times 10000 is 1e18, and the
    // type holds about 9.2e18. isfinite also turns away « inf » and « nan ».
    if (!ok || !std::isfinite(v) || v < 0 || v > 1e14)
        Refuser(QStringLiteral("« %1 » n'est pas un montant positif (12.50).").arg(t), 2);
    // Rounded, not cut, since a decimal amount is seldom exact in binary. A fifth decimal is
    // rounded too: 12.34567 gives 123457.
    return static_cast<std::int64_t>(std::llround(v * 10000.0));
}

// Checks only that the text is a whole number; whether such an id exists is not looked at here.
// quoi serves the message alone.
std::int64_t lireId(const QString &t, const QString &quoi) {
    bool ok = false;
    const std::int64_t n = t.trimmed().toLongLong(&ok);
    if (!ok) Refuser(QStringLiteral("« %1 » n'est pas un id de %2.").arg(t, quoi), 2);
    return n;
}

// A tab or line break in a text would shift the columns for a program reading the output. The two
// Unicode separators are named apart because they are not in the control category.
QString surUneLigne(QString t) {
    for (QChar &c : t)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return t;
}

int lister(const QString &chemin, QTextStream &sortie) {
    auto bd = OuvrirFichier(chemin);
    std::map<int, QString> noms;
    for (const Entree &e : bd->LireCategories()) noms.emplace(e.id, e.nom);
    const std::vector<RegleCategorie> regles = LireReglesCategories(bd->base());
    if (regles.empty()) {
        sortie << QStringLiteral("Aucune règle de catégorie.") << Qt::endl;
        return 0;
    }
    sortie << QStringLiteral("n°\tid\tcondition\ttexte\ttype\tmin\tmax\tcatégorie") << Qt::endl;
    // The first column is the rank in the list, the second the id. It is the id that « supprimer »
    // takes.
    for (std::size_t k = 0; k < regles.size(); ++k) {
        const RegleCategorie &r = regles[k];
        QString categorie = QStringLiteral("(aucune)");
        // A rule whose category is gone is still listed, with the missing number in place of a
        // name.
        if (r.idCategorie) {
            const auto it = noms.find(static_cast<int>(*r.idCategorie));
            categorie = it != noms.end() ? it->second : QStringLiteral("(catégorie n° %1 absente)").arg(*r.idCategorie);
        }
        sortie << (k + 1) << u'\t' << r.id << u'\t'
               << (r.genre == GenreRegle::Motif ? QStringLiteral("motif") : QStringLiteral("contient")) << u'\t'
               << surUneLigne(r.texte) << u'\t' << r.type << u'\t' << (r.montantMin ? texteMontant(*r.montantMin) : QString())
               << u'\t' << (r.montantMax ? texteMontant(*r.montantMax) : QString()) << u'\t' << surUneLigne(categorie)
               << Qt::endl;
    }
    return 0;
}

int ajouter(const QStringList &a, QTextStream &sortie) {
    // a[0] is the word « ajouter » itself; the file must come right after it, before the options.
    if (a.size() < 2 || a[1].startsWith(QLatin1String("--"))) Refuser(kUsage, 2);
    RegleCategorie r;
    bool texte = false;
    for (qsizetype i = 2; i < a.size(); ++i) {
        const QString &o = a[i];
        if (i + 1 >= a.size()) Refuser(kUsage, 2);
        // Each option takes the next argument as its value, whatever it looks like: a text that
        // begins with « -- » can be given to --contient.
        const QString v = a[++i];
        if (o == QLatin1String("--contient") || o == QLatin1String("--motif")) {
            if (texte) Refuser(QStringLiteral("Une règle a un seul texte : --contient ou --motif."), 2);
            texte = true;
            r.genre = o == QLatin1String("--motif") ? GenreRegle::Motif : GenreRegle::Contient;
            r.texte = v;
        } else if (o == QLatin1String("--categorie")) {
            r.idCategorie = lireId(v, QStringLiteral("catégorie"));
        } else if (o == QLatin1String("--type")) {
            // Kept as typed; no check of the type is made at this point.
            r.type = v;
        } else if (o == QLatin1String("--min")) {
            r.montantMin = lireMontant(v);
        } else if (o == QLatin1String("--max")) {
            r.montantMax = lireMontant(v);
        } else {
            Refuser(kUsage, 2);
        }
    }
    if (!texte) Refuser(QStringLiteral("Donnez le texte de la règle : --contient TEXTE ou --motif MOTIF."), 2);
    if (!r.idCategorie) Refuser(QStringLiteral("Donnez la catégorie de la règle : --categorie ID."), 2);
    auto bd = OuvrirFichier(a[1]);
    // The result goes out alone on its line, with no sentence around it, so that a script can read
    // it.
    sortie << AjouterRegleCategorie(bd->base(), r) << Qt::endl;
    return 0;
}

int supprimer(const QStringList &a, QTextStream &sortie) {
    if (a.size() != 3) Refuser(kUsage, 2);
    const std::int64_t id = lireId(a[2], QStringLiteral("règle"));
    auto bd = OuvrirFichier(a[1]);
    SupprimerRegleCategorie(bd->base(), id);
    sortie << QStringLiteral("Règle %1 supprimée.").arg(id) << Qt::endl;
    return 0;
}

int appliquer(const QStringList &a, QTextStream &sortie) {
    // --apercu is removed wherever it stands, even if repeated; exactly the file must remain.
    QStringList reste = a.mid(1);
    const bool apercu = reste.removeAll(QStringLiteral("--apercu")) > 0;
    if (reste.size() != 1) Refuser(kUsage, 2);
    auto bd = OuvrirFichier(reste[0]);
    const std::vector<RegleCategorie> regles = LireReglesCategories(bd->base());
    // The preview goes through the function that counts, the other case through the one that
    // writes. Both give the same structure, so the output below is shared.
    const ApplicationRegles r = apercu ? CompterApplicationRegles(bd->base()) : AppliquerReglesCategories(bd->base());
    sortie << QStringLiteral("n°\tid\ttransactions") << Qt::endl;
    // Counts are matched to rules by rank, but the two come from separate calls: the loop stops at
    // the shorter list.
    for (std::size_t k = 0; k < regles.size() && k < r.parRegle.size(); ++k)
        sortie << (k + 1) << u'\t' << regles[k].id << u'\t' << r.parRegle[k] << Qt::endl;
    const QString n = r.total > 1 ? QStringLiteral("%1 transactions sans catégorie").arg(r.total)
                                  : QStringLiteral("%1 transaction sans catégorie").arg(r.total);
    // The ending is glued to the verb: 1 gives « recevrait », 3 gives « recevraient ».
    sortie << (apercu ? QStringLiteral("%1 recevrai%2 une catégorie (rien n'est écrit).").arg(n, r.total > 1 ? "ent" : "t")
                      : QStringLiteral("%1 %2 reçu une catégorie.").arg(n, r.total > 1 ? "ont" : "a"))
           << Qt::endl;
    return 0;
}

}  // namespace

// Order matters here: a table made by another program is ruled out first, then the state is
// examined, and only then are counts compared. reparer allows writing; complet asks for the
// line-by-line recount without repairing.
int VerifierApprentissage(Base &base, bool reparer, bool complet, QTextStream &sortie) {
    // valider() is reached only once the rebuild has finished without an exception.
    const auto refaire = [&] {
        TransactionBD tr(base);
        ReconstruireApprentissage(base);
        tr.valider();
    };
    EtatApprentissage etat = EtatApprentissage::Absent;
    try {
        etat = LireEtatApprentissage(base);
    } catch (const ErreurBD &) {
        // A state that cannot be read counts as absent; the test of the tables just below then
        // tells whether they belong to someone else.
        etat = EtatApprentissage::Absent;
    }
    // Returns before any call to refaire(), so even --reparer does not rebuild over a foreign
    // table.
    if (EtatTableAnnexe(base, TableAnnexeNommee(QStringLiteral("kesmar_apprentissage"))) == EtatAnnexe::Etrangere ||
        EtatTableAnnexe(base, TableAnnexeNommee(QStringLiteral("kesmar_apprentissage_sceau"))) == EtatAnnexe::Etrangere) {
        sortie << QStringLiteral("  la table des catégories apprises n'est pas celle de kesmar (elle a sans doute été "
                                 "faite par un autre programme) : seules les règles proposent des catégories")
               << Qt::endl;
        return 1;
    }
    if (etat != EtatApprentissage::Courant) {
        // Absentes, elles attendent la première écriture qui s'en sert, ou --reparer s'il y a de
        // quoi apprendre (une transaction qui a une catégorie) ; en retard, --reparer les refait.
        bool aApprendre = etat == EtatApprentissage::Perime;
        // Late tables are rebuilt without asking more. Absent ones need at least one categorised
        // transaction; an idCategorie of 0 counts as none, and one row found is enough.
        if (!aApprendre) {
            Instruction classee(base, QStringLiteral("SELECT 1 FROM Transactions WHERE idCategorie IS NOT NULL AND "
                                                     "idCategorie <> 0 LIMIT 1"));
            aApprendre = classee.step();
        }
        if (reparer && aApprendre) {
            refaire();
            sortie << (etat == EtatApprentissage::Absent ? QStringLiteral("  catégories apprises faites")
                                                         : QStringLiteral("  catégories apprises refaites"))
                   << Qt::endl;
        } else {
            // Also reached with --reparer when there is nothing to learn from. The advice to run
            // --reparer is then left out, as it would change nothing.
            sortie << QStringLiteral("  catégories apprises %1 : seules les règles proposent des catégories jusqu'à la "
                                     "prochaine écriture de kesmar%2")
                          .arg(etat == EtatApprentissage::Absent ? QStringLiteral("pas encore faites")
                                                                 : QStringLiteral("en retard sur le fichier"),
                               !aApprendre ? QString()
                               : etat == EtatApprentissage::Absent
                                   ? QStringLiteral(" (« kesmar-base verifier --reparer FICHIER » les fait)")
                                   : QStringLiteral(" (« kesmar-base verifier --reparer FICHIER » les refait)"))
                   << Qt::endl;
        }
        // Tables absent or late are not an error: the next write can make them, so the
        // verification still succeeds.
        return 0;
    }
    // Without either option, the recorded state is enough and the recount is spared.
    if (!complet && !reparer) {
        sortie << QStringLiteral("  catégories apprises : à jour") << Qt::endl;
        return 0;
    }
    const std::int64_t ecarts = EcartsApprentissage(base);
    if (ecarts == 0) {
        sortie << QStringLiteral("  catégories apprises : à jour (recomptées ligne à ligne)") << Qt::endl;
        return 0;
    }
    if (!reparer) {
        sortie << QStringLiteral("  catégories apprises : %1 compte%2 faux (« kesmar-base verifier --reparer FICHIER » "
                                 "les refait)")
                      .arg(ecarts)
                      .arg(ecarts > 1 ? QStringLiteral("s") : QString())
               << Qt::endl;
        // Wrong counts in tables that claim to be current make the verification fail, unlike
        // tables that are merely late.
        return 1;
    }
    refaire();
    sortie << QStringLiteral("  catégories apprises refaites (%1 compte%2 faux)").arg(ecarts).arg(ecarts > 1 ? "s" : "")
           << Qt::endl;
    return 0;
}

// A first word that is none of the three actions is taken as the file to list. A file really named
// « ajouter » must therefore be written « ./ajouter ».
int CommandeRegles(const QStringList &a, QTextStream &sortie) {
    if (a.isEmpty()) Refuser(kUsage, 2);
    const QString action = a[0];
    if (action == QLatin1String("ajouter")) return ajouter(a, sortie);
    if (action == QLatin1String("supprimer")) return supprimer(a, sortie);
    if (action == QLatin1String("appliquer")) return appliquer(a, sortie);
    if (a.size() != 1 || action.startsWith(QLatin1String("--"))) Refuser(kUsage, 2);
    return lister(action, sortie);
}

}  // namespace kesmar::outil

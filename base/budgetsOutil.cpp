// SPDX-License-Identifier: GPL-3.0-or-later
#include "budgetsOutil.h"

#include "budgets.h"
#include "montants.h"
#include "outil.h"

#include <limits>

namespace kesmar::outil {

namespace {

// Sortie lisible par un programme : point décimal, sans groupes, les centimes toujours écrits.
QString texteMachine(std::int64_t dixMilliemes) {
    // The sign is set apart from the digits, because the integer part alone would lose it: -5000
    // has an integer part of 0 and must still give -0.50.
    const bool negatif = dixMilliemes < 0;
    // The negation is done on the unsigned type, where it wraps by definition; negating the
    // smallest 64-bit value as a signed number would overflow.
    const std::uint64_t a = negatif ? 0 - static_cast<std::uint64_t>(dixMilliemes) : static_cast<std::uint64_t>(dixMilliemes);
    // The fraction is padded to four digits before its zeros are trimmed down to two. So 125000
    // gives « 5000 », then 12.50; 120500 gives « 0500 », then 12.05; 123456 keeps 12.3456.
    QString fraction = QStringLiteral("%1").arg(a % 10000, 4, 10, QChar(u'0'));
    while (fraction.size() > 2 && fraction.endsWith(u'0')) fraction.chop(1);
    return QStringLiteral("%1%2.%3").arg(negatif ? QStringLiteral("-") : QString()).arg(a / 10000).arg(fraction);
}

// Un nom sur une ligne tabulée : ni tabulation ni saut de ligne (un fichier fait autrement peut en avoir).
QString champ(QString s) {
    // One character replaces one character, so a name cannot add a column or a line to the table.
    for (QChar &c : s)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return s;
}

// Retire « option VALEUR » de a ; vide si l'option n'y est pas. Refus si la valeur manque.
std::optional<QString> option(QStringList &a, const QString &nom, const QString &usage) {
    // The option may stand anywhere among the arguments. Callers take their options out first,
    // then count what is left as positional arguments.
    const qsizetype k = a.indexOf(nom);
    if (k < 0) return std::nullopt;
    // This counts on Refuser not returning: the next line reads a[k + 1], which does not exist
    // when the option comes last.
    if (k + 1 >= a.size()) Refuser(QStringLiteral("Usage : kesmar-base %1").arg(usage), 2);
    const QString v = a[k + 1];
    // Only the first occurrence is removed. A repeated option stays in the list, where the
    // callers' size check turns it away.
    a.remove(k, 2);
    return v;
}

// Turns an unreadable month into a refusal with code 2, so the callers below hold a real month
// before they open the file.
MoisBudget moisValide(const QString &texte) {
    const std::optional<MoisBudget> m = LireMoisIso(texte);
    if (!m) Refuser(QStringLiteral("« %1 » n'est pas un mois (AAAA-MM).").arg(texte), 2);
    return *m;
}

// An empty result is a valid answer here: it stands for the transactions without a category, and
// nomCategorie reads it the same way.
CategorieBudget categorieValide(const QString &texte) {
    if (texte == QLatin1String("aucune")) return std::nullopt;
    bool ok = false;
    const qlonglong id = texte.trimmed().toLongLong(&ok);
    // The number is read on 64 bits, then bounded to 32: 3000000000 parses but is refused, being
    // above 2147483647. Zero is refused too, while negative ids pass.
    if (!ok || id == 0 || id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        Refuser(QStringLiteral("« %1 » n'est ni un id de catégorie ni « aucune ».").arg(texte), 2);
    return id;
}

// Un montant écrit avec un point (ou une virgule), au plus quatre décimales, positif ou nul.
std::int64_t montantValide(const QString &texte) {
    // The comma becomes a point first, so one set of checks serves both spellings: 12,5 and 12.5
    // are the same amount.
    QString t = texte.trimmed();
    t.replace(u',', u'.');
    bool ok = !t.isEmpty();
    // Letting only digits and points through refuses signs, exponents and inner blanks: -5, 1e3
    // and « 1 200 » all stop here.
    for (QChar c : t)
        if (!c.isDigit() && c != u'.') ok = false;
    const qsizetype point = t.indexOf(u'.');
    // The decimals are what follows the point: 12.3456 has 7 - 2 - 1 = 4 and passes, 12.34567 has
    // 5 and is refused. A leading point, as in .5, is refused as well.
    if (ok && point >= 0 && (t.count(u'.') > 1 || t.size() - point - 1 > 4 || point == 0)) ok = false;
    double v = ok ? t.toDouble(&ok) : 0;
    // The bound keeps the amount inside 64 bits once counted in ten-thousandths: 9e14 times 10000
    // is 9e18, under the limit of about 9.22e18. Written as a negated comparison, it would also
    // refuse a NaN.
    if (!ok || !(v < 9e14))
        Refuser(QStringLiteral("« %1 » n'est pas un montant (un nombre positif, point décimal, "
                               "quatre décimales au plus).")
                    .arg(texte),
                2);
    const Monnaie m = VersMonnaie(v);
    return m.dixMilliemes;
}

// The file is asked for a name only when there is an id; the empty category has a fixed label.
QString nomCategorie(ModBD &bd, const CategorieBudget &c) {
    return c ? QStringLiteral("la catégorie « %1 »").arg(NomEntree(bd, GenreEntree::Categorie, *c))
             : QStringLiteral("« (sans catégorie) »");
}

}  // namespace

// Checks the whole command line, then opens the file, has LireBudgetMois compute the month and
// writes it as five tabbed columns, followed by the notes that apply.
int CommandeBudgets(const QStringList &arguments, QTextStream &sortie, const QDate &aujourdhui) {
    const QString usage = QStringLiteral("budgets FICHIER [--mois AAAA-MM]");
    QStringList a = arguments;
    const std::optional<QString> moisTexte = option(a, QStringLiteral("--mois"), usage);
    // With --mois already taken out, one argument must remain; if it begins with two dashes it is
    // an unknown option and not a file.
    if (a.size() != 1 || a[0].startsWith(QLatin1String("--"))) Refuser(QStringLiteral("Usage : kesmar-base %1").arg(usage), 2);
    const MoisBudget mois = moisTexte ? moisValide(*moisTexte) : MoisDe(aujourdhui);
    auto bd = OuvrirFichier(a[0]);
    const BudgetMois b = LireBudgetMois(*bd, mois);
    sortie << QStringLiteral("catégorie\tprévu\tréalisé\treste\tgenre") << Qt::endl;
    for (const LigneBudget &l : b.lignes) {
        const QString genre = l.sens == SensBudget::Revenu ? QStringLiteral("revenu") : QStringLiteral("dépense");
        // A category without a planned amount leaves its planned and remaining columns empty,
        // which differs from 0.00. The tabs are still written, so each row keeps its five columns.
        sortie << champ(l.nom) << u'\t' << (l.prevu ? texteMachine(l.prevu->montant) : QString()) << u'\t'
               << texteMachine(l.realise()) << u'\t' << (l.prevu ? texteMachine(l.reste()) : QString()) << u'\t' << genre
               << Qt::endl;
    }
    // The totals keep the columns of the rows above, so a program can read them with the same
    // split.
    sortie << QStringLiteral("Total des dépenses\t%1\t%2\t%3\tdépense")
                  .arg(texteMachine(b.depenses.prevu), texteMachine(b.depenses.realise), texteMachine(b.depenses.reste()))
           << Qt::endl;
    sortie << QStringLiteral("Total des revenus\t%1\t%2\t%3\trevenu")
                  .arg(texteMachine(b.revenus.prevu), texteMachine(b.revenus.realise), texteMachine(b.revenus.reste()))
           << Qt::endl;
    // From here on come sentences without tabs, each written only when its count is above zero.
    if (b.nbSansDate > 0)
        sortie << QStringLiteral("Laissées de côté : %1 de %2 dont la date n'est pas un vrai jour.")
                      .arg(b.nbSansDate > 1 ? QStringLiteral("%1 transactions").arg(b.nbSansDate)
                                            : QStringLiteral("1 transaction"),
                           TexteMoisIso(mois))
               << Qt::endl;
    if (b.nbHorsDesMois > 0)
        sortie << QStringLiteral("Dans aucun mois : %1 sans date.")
                      .arg(b.nbHorsDesMois > 1 ? QStringLiteral("%1 transactions").arg(b.nbHorsDesMois)
                                               : QStringLiteral("1 transaction"))
               << Qt::endl;
    if (b.nbComptesExclus > 0)
        sortie << QStringLiteral("Hors du budget : %1.")
                      .arg(b.nbComptesExclus > 1 ? QStringLiteral("%1 comptes").arg(b.nbComptesExclus)
                                                 : QStringLiteral("1 compte"))
               << Qt::endl;
    if (!b.parIndex)
        sortie << QStringLiteral("Ce fichier n'a pas l'index des dates : tout le fichier a été lu "
                                 "(kesmar-base verifier --reparer l'ajoute).")
               << Qt::endl;
    return 0;
}

// With no argument at all, value(0) gives an empty action, which matches neither branch and ends
// in the usage refusal at the bottom.
int CommandeBudget(const QStringList &arguments, QTextStream &sortie, const QDate &aujourdhui) {
    const QString action = arguments.value(0);
    QStringList a = arguments.mid(1);
    if (action == QLatin1String("definir")) {
        const QString usage =
            QStringLiteral("budget definir FICHIER ID_CATEGORIE|aucune MONTANT [--revenu] [--depuis AAAA-MM | --mois AAAA-MM]");
        // --revenu goes first, so that option() cannot pick it up as the value of --depuis or
        // --mois.
        const bool revenu = a.removeAll(QStringLiteral("--revenu")) > 0;
        const std::optional<QString> depuis = option(a, QStringLiteral("--depuis"), usage);
        const std::optional<QString> seul = option(a, QStringLiteral("--mois"), usage);
        if (a.size() != 3 || (depuis && seul)) Refuser(QStringLiteral("Usage : kesmar-base %1").arg(usage), 2);
        // The count alone would let an unknown option take the place of a missing argument, as in
        // « definir F 3 --x ».
        for (const QString &x : a)
            if (x.startsWith(QLatin1String("--"))) Refuser(QStringLiteral("Usage : kesmar-base %1").arg(usage), 2);
        const CategorieBudget c = categorieValide(a[1]);
        const std::int64_t montant = montantValide(a[2]);
        const MoisBudget mois = seul ? moisValide(*seul) : depuis ? moisValide(*depuis) : MoisDe(aujourdhui);
        // Category, amount and month have all been checked by now; a badly written command stops
        // before the file is opened.
        auto bd = OuvrirFichier(a[0]);
        // The last argument separates the two meanings of the month: true for an amount that holds
        // for this month alone, false for one that holds from this month on.
        DefinirBudget(*bd, c, montant, revenu ? SensBudget::Revenu : SensBudget::Depense, mois, seul.has_value());
        const QString quoi = revenu ? QStringLiteral("revenu") : QStringLiteral("dépense");
        // The texts go into a single arg() call, which replaces all the markers at once; a
        // category name that contains « %2 » is left as it is.
        sortie << (seul ? QStringLiteral("Budget de %1 pour %2 seulement : %3 (%4).")
                              .arg(nomCategorie(*bd, c), TexteMoisIso(mois), TexteMontant(montant), quoi)
                        : QStringLiteral("Budget de %1 à partir de %2 : %3 par mois (%4).")
                              .arg(nomCategorie(*bd, c), TexteMoisIso(mois), TexteMontant(montant), quoi))
               << Qt::endl;
        return 0;
    }
    if (action == QLatin1String("supprimer")) {
        const QString usage = QStringLiteral("budget supprimer FICHIER ID_CATEGORIE|aucune [--mois AAAA-MM]");
        const std::optional<QString> seul = option(a, QStringLiteral("--mois"), usage);
        if (a.size() != 2) Refuser(QStringLiteral("Usage : kesmar-base %1").arg(usage), 2);
        for (const QString &x : a)
            if (x.startsWith(QLatin1String("--"))) Refuser(QStringLiteral("Usage : kesmar-base %1").arg(usage), 2);
        const CategorieBudget c = categorieValide(a[1]);
        // No month means the whole budget of the category is removed; a month removes just the
        // amount proper to it.
        const std::optional<MoisBudget> mois = seul ? std::optional(moisValide(*seul)) : std::nullopt;
        auto bd = OuvrirFichier(a[0]);
        SupprimerBudget(*bd, c, mois);
        // The markers follow the French word order and not the argument order: %2, the month,
        // comes before %1, the category.
        sortie << (mois ? QStringLiteral("Le montant propre à %2 de %1 est retiré.").arg(nomCategorie(*bd, c), TexteMoisIso(*mois))
                        : QStringLiteral("Le budget de %1 est retiré.").arg(nomCategorie(*bd, c)))
               << Qt::endl;
        return 0;
    }
    Refuser(QStringLiteral("Usage : kesmar-base budget definir|supprimer FICHIER ..."), 2);
}

}  // namespace kesmar::outil

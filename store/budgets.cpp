// SPDX-License-Identifier: GPL-3.0-or-later
#include "budgets.h"

#include "entrees.h"
#include "graphiques.h"
#include "tablesAnnexes.h"
#include "liensVirements.h"

#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kesmar {

namespace {

// Each row of kesmar_budgets plans an amount for a category, either for one month alone (SeulMois
// = 1) or from a month onward (SeulMois = 0). kesmar_budgets_exclus lists the accounts whose
// transactions LireMouvements leaves out.
const QString kTableBudgets = QStringLiteral("kesmar_budgets");
const QString kTableExclus = QStringLiteral("kesmar_budgets_exclus");
// A month is one integer, year * 12 + (month - 1), so adding 1 moves to the next month even across
// a year end: March 2024 is 2024 * 12 + 2 = 24290.
constexpr MoisBudget kPremierMois = 1 * 12;           // janvier 0001
constexpr MoisBudget kDernierMois = 9999 * 12 + 11;   // décembre 9999

// Le produit du rythme peut sortir de 64 bits (extension de gcc et clang).
__extension__ typedef __int128 Produit128;

// plus, moins and ARythme end here when a result leaves 64 bits, so the reader gets an exception
// instead of a wrapped total.
[[noreturn]] void trop() {
    throw ErreurBD(SQLITE_TOOBIG, QStringLiteral("les montants dépassent ce que le programme sait additionner"));
}
std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) trop();
    return r;
}
std::int64_t moins(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) trop();
    return r;
}

// Lectures de suite dans une seule transaction : un seul état du fichier.
class Lecture {
public:
    // SQLite does not nest BEGIN: a transaction is opened only in autocommit mode. Otherwise the
    // reads run inside the caller's transaction, which already gives them one state of the file.
    explicit Lecture(Base &base) {
        if (sqlite3_get_autocommit(base.handle())) tr_.emplace(base, false);
    }
    // Ends only the transaction opened here; one that belongs to the caller stays open.
    void finir() {
        if (tr_) tr_->valider();
    }

private:
    std::optional<TransactionBD> tr_;
};

// No category is bound as NULL, so the queries that use it compare with IS: in SQL, idCategorie =
// NULL is true for no row.
void lierCategorie(Instruction &i, int rang, const CategorieBudget &c) {
    if (c) i.bind(rang, *c);
    else i.bindNull(rang);
}

// Une catégorie telle que le fichier la porte : Null et 0 veulent dire « aucune ».
CategorieBudget categorieLue(const Instruction &i, int colonne) {
    if (i.estNull(colonne)) return std::nullopt;
    const std::int64_t id = i.entier(colonne);
    if (id == 0) return std::nullopt;
    return id;
}

// Les montants prévus d'une catégorie : ceux d'un mois seulement, et ceux définis à partir d'un mois.
struct PrevusCategorie {
    std::map<MoisBudget, Prevu> ceMois;
    std::map<MoisBudget, Prevu> depuis;
    // The amount of the month alone wins over the running one. With 100 from 2024-01, 150 from
    // 2024-06 and 80 for 2024-03 alone: March gives 80, April 100, July 150, December 2023
    // nothing. avecCeMois = false ignores the 80 and gives 100 for March.
    std::optional<Prevu> enVigueur(MoisBudget m, bool avecCeMois = true) const {
        if (avecCeMois)
            if (const auto it = ceMois.find(m); it != ceMois.end()) return it->second;
        // upper_bound finds the first start strictly after m, so the entry just before it is the
        // latest start at or before m. At begin() there is no such entry and nothing is in force
        // yet.
        auto it = depuis.upper_bound(m);
        if (it == depuis.begin()) return std::nullopt;
        return std::prev(it)->second;
    }
};
using TousPrevus = std::map<CategorieBudget, PrevusCategorie>;

// The two levels of optional differ: an empty outer one reads every category, while a filled outer
// one holding an empty category reads only the rows without a category. A table that cannot be
// read gives an empty map, as if nothing were planned.
TousPrevus lirePrevus(Base &base, const std::optional<CategorieBudget> &seule = std::nullopt) {
    TousPrevus prevus;
    if (!TableAnnexeLisible(base, TableAnnexeNommee(kTableBudgets))) return prevus;
    Instruction i(base, seule ? QStringLiteral("SELECT idCategorie, Mois, SeulMois, Sens, Montant FROM kesmar_budgets "
                                               "WHERE idCategorie IS ?1")
                              : QStringLiteral("SELECT idCategorie, Mois, SeulMois, Sens, Montant FROM kesmar_budgets"));
    if (seule) lierCategorie(i, 1, *seule);
    while (i.step()) {
        // Une ligne écrite par un autre programme qui ne se lit pas est ignorée.
        const std::optional<MoisBudget> m = LireMoisIso(i.texte(1));
        if (!m || i.estNull(4)) continue;
        // A positive Sens is an income; zero, a negative value or Null read as not positive is an
        // expense. insererPrevu writes 1 and -1 to match.
        Prevu p{i.entier(3) > 0 ? SensBudget::Revenu : SensBudget::Depense, i.entier(4), i.entier(2) != 0};
        PrevusCategorie &c = prevus[categorieLue(i, 0)];
        (p.ceMoisSeulement ? c.ceMois : c.depuis)[*m] = p;
    }
    return prevus;
}

// Lets LireMouvements add its NOT EXISTS clause only when it has an effect. The table test comes
// first because SQLite refuses to prepare a query that names a missing table.
bool comptesExclusPresents(Base &base) {
    if (!TableAnnexeLisible(base, TableAnnexeNommee(kTableExclus))) return false;
    Instruction i(base, QStringLiteral("SELECT 1 FROM kesmar_budgets_exclus LIMIT 1"));
    return i.step();
}

// Le plan de SQLite lit-il les lignes de Transactions par un intervalle de l'index des dates ?
bool lueParIndexDesDates(Base &base, const QString &sql) {
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail of a step. One full scan of t settles
    // the answer as false; otherwise a search of t through an index, with a lower bound on
    // DateTransaction, is required. The text tests rely on the alias t in the query.
    Instruction plan(base, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    bool cherche = false;
    while (plan.step()) {
        const QString detail = plan.texte(3);
        if (detail.startsWith(QLatin1String("SCAN t"))) return false;
        if (detail.startsWith(QLatin1String("SEARCH t ")) && detail.contains(QLatin1String("INDEX")) &&
            detail.contains(QLatin1String("DateTransaction>?")))
            cherche = true;
    }
    return cherche;
}

QString nomAbsente(std::int64_t id) { return QStringLiteral("(catégorie n° %1 absente)").arg(id); }

// Les noms des catégories, et leur rang dans l'ordre des sélecteurs.
struct NomsCategories {
    // The rank is the position in the list given by LireCategories, so sorting lines by rank
    // reproduces that order.
    std::map<std::int64_t, std::pair<int, QString>> parId;
    explicit NomsCategories(ModBD &bd) {
        int rang = 0;
        for (const Entree &e : bd.LireCategories()) parId[e.id] = {rang++, e.nom};
    }
    QString nom(const CategorieBudget &c) const {
        if (!c) return kSansCategorie;
        const auto it = parId.find(*c);
        return it == parId.end() ? nomAbsente(*c) : it->second.second;
    }
    // Les catégories connues dans l'ordre des noms, puis les absentes, puis « (sans catégorie) ».
    std::pair<int, std::int64_t> rang(const CategorieBudget &c) const {
        if (!c) return {std::numeric_limits<int>::max(), 0};
        const auto it = parId.find(*c);
        // Absent categories share one rank just before the last, so the second member of the pair,
        // their id, decides the order among them.
        if (it == parId.end()) return {std::numeric_limits<int>::max() - 1, *c};
        return {it->second.first, 0};
    }
};

// Expenses come before incomes, then the rank decides. The stable sort matters for equal ranks:
// lines labelled only by text have no id and rank with the uncategorised one, so they keep the
// order in which they were added.
template <typename Ligne>
void trier(std::vector<Ligne> &lignes, const NomsCategories &noms) {
    std::stable_sort(lignes.begin(), lignes.end(), [&](const Ligne &a, const Ligne &b) {
        if (a.sens != b.sens) return a.sens == SensBudget::Depense;
        return noms.rang(a.idCategorie) < noms.rang(b.idCategorie);
    });
}

// Le signe d'un prévu vu comme une dépense.
std::int64_t signe(const Prevu &p) { return p.sens == SensBudget::Depense ? p.montant : -p.montant; }

// La somme de deux prévus (l'un peut manquer) : le même sens s'ils l'ont, sinon celui qui l'emporte.
std::optional<Prevu> additionner(const std::optional<Prevu> &a, const std::optional<Prevu> &b, bool ceMois) {
    if (!a && !b) return std::nullopt;
    if (!a || !b) {
        // With one side missing, the other is taken over unchanged except for its scope, which the
        // caller decides.
        Prevu p = a ? *a : *b;
        p.ceMoisSeulement = ceMois;
        return p;
    }
    if (a->sens == b->sens) return Prevu{a->sens, plus(a->montant, b->montant), ceMois};
    // Opposite senses are netted as signed expenses: an expense of 300 and an income of 500 give
    // -200, so an income of 200. A total of zero stays an expense of 0.
    const std::int64_t total = plus(signe(*a), signe(*b));
    return Prevu{total >= 0 ? SensBudget::Depense : SensBudget::Revenu, total >= 0 ? total : moins(0, total), ceMois};
}

// A plain INSERT that replaces nothing: DefinirBudget and PreparerDeplacementBudgets delete the
// rows it would compete with beforehand.
void insererPrevu(Base &base, const CategorieBudget &c, MoisBudget m, const Prevu &p) {
    Instruction ins(base, QStringLiteral("INSERT INTO kesmar_budgets (idCategorie, Mois, SeulMois, Sens, Montant) "
                                         "VALUES (?1, ?2, ?3, ?4, ?5)"));
    lierCategorie(ins, 1, c);
    ins.bind(2, TexteMoisIso(m));
    ins.bind(3, p.ceMoisSeulement ? 1 : 0);
    ins.bind(4, p.sens == SensBudget::Revenu ? 1 : -1);
    ins.bind(5, p.montant);
    ins.executer();
}

// No category passes without a lookup. For an id the name found is dropped; the call is made for
// the lookup itself.
void exigerCategorie(ModBD &bd, const CategorieBudget &c) {
    if (c) NomEntree(bd, GenreEntree::Categorie, *c);
}

}  // namespace

// ---------------------------------------------------------------- mois

QString TexteMoisIso(MoisBudget m) {
    // The zero padding makes text order the same as calendar order, for instance 0042-07 before
    // 2024-01. The SQL comparisons on Mois and DateTransaction depend on it.
    return QStringLiteral("%1-%2").arg(AnneeDe(m), 4, 10, QChar(u'0')).arg(NumeroDuMois(m), 2, 10, QChar(u'0'));
}

std::optional<MoisBudget> LireMoisIso(const QString &texte) {
    // Accepts only the exact form that TexteMoisIso writes. The digits are checked one by one
    // because toInt would also take a sign or spaces; 2024-3, 2024-13 and 0000-05 all give
    // nothing.
    if (texte.size() != 7 || texte[4] != u'-') return std::nullopt;
    for (int k : {0, 1, 2, 3, 5, 6})
        if (texte[k] < u'0' || texte[k] > u'9') return std::nullopt;
    const int annee = texte.left(4).toInt(), mois = texte.mid(5).toInt();
    if (annee < 1 || mois < 1 || mois > 12) return std::nullopt;
    return MoisDe(annee, mois);
}

QString TexteMoisLong(MoisBudget m) {
    // En français quelle que soit la locale : les phrases de l'outil le sont aussi.
    return QLocale(QLocale::French).toString(QDate(AnneeDe(m), NumeroDuMois(m), 1), QStringLiteral("MMMM yyyy"));
}

// ---------------------------------------------------------------- lectures

std::int64_t LigneBudget::realise() const {
    // The net amount seen from the line's own sense, so it can be negative: an expense line with
    // 500 of withdrawals and 620 of deposits gives -120.
    return sens == SensBudget::Depense ? moins(mouvements.retraits, mouvements.depots)
                                       : moins(mouvements.depots, mouvements.retraits);
}

// Months without a planned amount add nothing. A month planned in the opposite sense was stored as
// a negative by LireBudgetAnnee, so the total is a net one.
std::int64_t LigneAnnee::totalPrevu() const {
    std::int64_t t = 0;
    for (const auto &p : prevu)
        if (p) t = plus(t, *p);
    return t;
}

std::int64_t LigneAnnee::totalRealise() const {
    std::int64_t t = 0;
    for (std::int64_t r : realise) t = plus(t, r);
    return t;
}

// SQL sums by date and category, then each date is checked here and its sums are added to the
// right month. The result has one entry per month, at index month - premier. It has no entry when
// the start or the count is out of range, which callers must test before taking mois[0].
LectureMouvements LireMouvements(ModBD &bd, MoisBudget premier, int nb) {
    Base &base = bd.base();
    LectureMouvements l;
    if (nb <= 0 || premier < kPremierMois || premier > kDernierMois) return l;
    // Cuts the period at December 9999: twelve months asked from November 9999 become two.
    nb = std::min(nb, kDernierMois - premier + 1);
    l.mois.resize(static_cast<std::size_t>(nb));
    const bool texte = DatesComparablesEnTexte(base);
    // Les lignes de l'intervalle : une suite de l'index des dates quand la colonne compare en
    // texte ; sinon (fichier fait autrement) chaque ligne est lue, le résultat reste exact.
    const QString intervalle =
        texte ? QStringLiteral("DateTransaction >= ?1 AND DateTransaction < ?2")
              : QStringLiteral("typeof(DateTransaction) = 'text' AND substr(DateTransaction, 1, 7) >= ?1 AND "
                               "substr(DateTransaction, 1, 7) < ?2");
    // The same fragment goes into all three queries below, so an excluded account counts neither
    // in the sums, nor among the transfers, nor among the undated rows.
    const QString exclus = comptesExclusPresents(base)
                               ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM kesmar_budgets_exclus AS e "
                                                "WHERE e.idCompte = t.idCompte)")
                               : QString();
    // Un virement n'est ni une dépense ni un revenu : ses deux lignes sont laissées de côté, et
    // comptées pour être dites.
    const QString virements = SqlVirements(base, QStringLiteral("t.IndexTransaction"));
    // The count repeats the interval and the exclusions of the main query, so it speaks of the
    // same period and accounts as the sums from which the transfers are removed.
    if (!virements.isEmpty()) {
        Instruction v(base, QStringLiteral("SELECT COUNT(*) FROM Transactions AS t WHERE %1%2").arg(intervalle, exclus) +
                                SqlVirements(base, QStringLiteral("t.IndexTransaction"), true));
        v.bind(1, TexteMoisIso(premier));
        v.bind(2, premier + nb > kDernierMois ? QStringLiteral("9999-13") : TexteMoisIso(premier + nb));
        v.step();
        l.nbVirements = v.entier(0);
    }
    // Grouping by the whole date, not by month, leaves each distinct date to be validated below.
    // The last sum counts the deposits and withdrawals whose amount can be read; rows of another
    // type add to none of the three.
    const QString sql = QStringLiteral(
        "SELECT DateTransaction, idCategorie, "
        "SUM(CASE WHEN TypeTransaction = 'Dépôt' THEN DixMilliemes(MontantTransaction) END), "
        "SUM(CASE WHEN TypeTransaction = 'Retrait' THEN DixMilliemes(MontantTransaction) END), "
        "SUM(TypeTransaction IN ('Dépôt', 'Retrait') AND DixMilliemes(MontantTransaction) IS NOT NULL) "
        "FROM Transactions AS t WHERE %1%2%3 GROUP BY DateTransaction, idCategorie")
                            .arg(intervalle, exclus, virements);
    // The plan is asked for only when dates compare as text; the other form of the interval wraps
    // the column in substr, which rules out a range on its index.
    l.parIndex = texte && lueParIndexDesDates(base, sql);
    const MoisBudget apres = premier + nb;
    Instruction i(base, sql);
    i.bind(1, TexteMoisIso(premier));
    // Après décembre 9999 : une borne qui suit tous les jours de 9999.
    i.bind(2, apres > kDernierMois ? QStringLiteral("9999-13") : TexteMoisIso(apres));
    // Les catégories d'un mois, par id : quelques dizaines, trouvées par une recherche linéaire.
    const auto ajouterA = [](auto &liste, const auto &cle, std::int64_t dep, std::int64_t ret, std::int64_t n) {
        // The key is a category id in one list and a label in the other, so one lambda serves
        // both.
        auto it = std::find_if(liste.begin(), liste.end(), [&](const auto &e) { return e.first == cle; });
        if (it == liste.end()) {
            liste.push_back({cle, Mouvements{}});
            it = std::prev(liste.end());
        }
        it->second.depots = plus(it->second.depots, dep);
        it->second.retraits = plus(it->second.retraits, ret);
        it->second.nb += n;
    };
    // Les lignes sans date ne sont dans aucun mois ; elles sont comptées pour être dites. Null,
    // les nombres (avant les textes) et les blobs (après) : trois recherches dans l'index.
    {
        // Unlike the main query, this one is not bounded by the months asked: it gives the same
        // number whatever the period.
        Instruction h(base, QStringLiteral("SELECT SUM(TypeTransaction IN ('Dépôt', 'Retrait') AND "
                                           "DixMilliemes(MontantTransaction) IS NOT NULL) FROM Transactions AS t WHERE %1%2")
                                .arg(texte ? QStringLiteral("(DateTransaction IS NULL OR DateTransaction < '' OR "
                                                            "DateTransaction >= X'')")
                                           : QStringLiteral("typeof(DateTransaction) <> 'text'"),
                                     exclus));
        h.step();
        l.nbHorsDesMois = h.estNull(0) ? 0 : h.entier(0);
    }
    while (i.step()) {
        // SUM gives Null when a group has nothing of that type, for example a day with withdrawals
        // only; it counts as zero.
        const std::int64_t dep = i.estNull(2) ? 0 : i.entier(2), ret = i.estNull(3) ? 0 : i.entier(3);
        const std::int64_t n = i.estNull(4) ? 0 : i.entier(4);
        const ChampBrut d = i.champ(0);
        const std::optional<QDate> jour = d.sorte == ChampBrut::Sorte::Texte ? JourValide(d.octets) : std::nullopt;
        const MoisBudget m = jour ? MoisDe(*jour) : -1;
        // A text can sort inside the interval without being a real day: 2024-02-31 falls between
        // 2024-02 and 2024-03. Such groups enter no month, and only their usable rows are counted.
        // The test also keeps the index below within l.mois.
        if (!jour || m < premier || m >= apres) {
            if (n > 0) l.nbSansDate += n;
            continue;
        }
        MouvementsMois &mm = l.mois[static_cast<std::size_t>(m - premier)];
        const Valeur id = i.colonne(1);
        // SQL returns Null and 0 as two groups; both go to the empty category and are added
        // together. An id that is not an integer cannot match a category, so its movements are
        // kept under a label made from its value.
        if (id.estNull() || (id.estEntier() && id.versEntier() == 0)) ajouterA(mm.categories, CategorieBudget(), dep, ret, n);
        else if (id.estEntier()) ajouterA(mm.categories, CategorieBudget(id.versEntier()), dep, ret, n);
        else ajouterA(mm.autres, QStringLiteral("(catégorie « %1 » absente)").arg(TexteValeur(id)), dep, ret, n);
    }
    return l;
}

// A category gets a line if it has an amount in force that month or movements in it. The names,
// planned amounts and movements are read in one transaction, so they agree with each other.
BudgetMois LireBudgetMois(ModBD &bd, MoisBudget mois) {
    Base &base = bd.base();
    Lecture lecture(base);
    BudgetMois b;
    b.mois = mois;
    const NomsCategories noms(bd);
    const TousPrevus prevus = lirePrevus(base);
    const LectureMouvements lm = LireMouvements(bd, mois, 1);
    b.nbSansDate = lm.nbSansDate;
    b.nbHorsDesMois = lm.nbHorsDesMois;
    b.nbVirements = lm.nbVirements;
    b.parIndex = lm.parIndex;
    b.nbComptesExclus = static_cast<std::int64_t>(ComptesExclusDuBudget(bd).size());
    std::map<CategorieBudget, LigneBudget> parCategorie;
    for (const auto &[c, p] : prevus)
        if (const std::optional<Prevu> v = p.enVigueur(mois)) {
            // Planned amounts go in first because they fix the sense of the line; the movements
            // added next do not change it.
            LigneBudget &l = parCategorie[c];
            l.idCategorie = c;
            l.prevu = v;
            l.sens = v->sens;
        }
    if (!lm.mois.empty()) {
        for (const auto &[c, m] : lm.mois[0].categories) {
            // try_emplace leaves a planned line as it is. Only a line born from its movements
            // takes their sense, with a tie counted as an expense. A planned income with more
            // withdrawals than deposits thus stays an income, with a negative realised amount.
            auto [it, nouvelle] = parCategorie.try_emplace(c);
            it->second.idCategorie = c;
            it->second.mouvements = m;
            if (nouvelle) it->second.sens = m.depots > m.retraits ? SensBudget::Revenu : SensBudget::Depense;
        }
    }
    for (auto &[c, l] : parCategorie) {
        l.nom = noms.nom(c);
        b.lignes.push_back(std::move(l));
    }
    if (!lm.mois.empty())
        for (const auto &[nom, m] : lm.mois[0].autres) {
            LigneBudget l;
            l.nom = nom;
            l.autre = true;
            l.mouvements = m;
            l.sens = m.depots > m.retraits ? SensBudget::Revenu : SensBudget::Depense;
            b.lignes.push_back(std::move(l));
        }
    trier(b.lignes, noms);
    for (const LigneBudget &l : b.lignes) {
        // The side is chosen by the sense of the line, not by the sign of its amount: a refund
        // larger than the spending lowers the expenses and does not raise the incomes.
        TotalBudget &t = l.sens == SensBudget::Depense ? b.depenses : b.revenus;
        t.prevu = plus(t.prevu, l.montantPrevu());
        t.realise = plus(t.realise, l.realise());
    }
    lecture.finir();
    return b;
}

BudgetAnnee LireBudgetAnnee(ModBD &bd, int annee) {
    Base &base = bd.base();
    Lecture lecture(base);
    BudgetAnnee b;
    b.annee = annee;
    // A year out of range gives an empty budget that still carries the year asked.
    if (annee < 1 || annee > 9999) return b;
    const MoisBudget premier = MoisDe(annee, 1);
    const NomsCategories noms(bd);
    const TousPrevus prevus = lirePrevus(base);
    const LectureMouvements lm = LireMouvements(bd, premier, 12);
    b.nbSansDate = lm.nbSansDate;
    b.nbHorsDesMois = lm.nbHorsDesMois;
    b.nbVirements = lm.nbVirements;
    b.parIndex = lm.parIndex;
    std::map<CategorieBudget, LigneAnnee> parCategorie;
    std::map<QString, LigneAnnee> autres;
    // Le sens d'une ligne : celui de son premier prévu de l'année ; sans prévu, celui de ses mouvements.
    std::map<CategorieBudget, std::pair<std::int64_t, std::int64_t>> mouvementsAnnee;
    for (const auto &[c, p] : prevus)
        for (int k = 0; k < 12; ++k)
            if (const std::optional<Prevu> v = p.enVigueur(premier + k)) {
                // Months are visited in order, so the first one with an amount in force creates
                // the line and fixes its sense for the whole year.
                auto [it, nouvelle] = parCategorie.try_emplace(c);
                if (nouvelle) it->second.sens = v->sens;
                it->second.idCategorie = c;
                // A line has one sense for twelve months, so an amount of the other sense is
                // stored as a negative: on an expense line, an income of 30 planned for September
                // becomes -30.
                it->second.prevu[static_cast<std::size_t>(k)] = v->sens == it->second.sens ? v->montant : -v->montant;
            }
    // A first pass gathers the year's movements per category, because the sense of an unplanned
    // line depends on all twelve months and must be known before any realised amount is signed.
    for (int k = 0; k < static_cast<int>(lm.mois.size()); ++k)
        for (const auto &[c, m] : lm.mois[static_cast<std::size_t>(k)].categories) {
            auto &mv = mouvementsAnnee[c];
            mv.first = plus(mv.first, m.depots);
            mv.second = plus(mv.second, m.retraits);
        }
    for (const auto &[c, mv] : mouvementsAnnee) {
        auto [it, nouvelle] = parCategorie.try_emplace(c);
        it->second.idCategorie = c;
        if (nouvelle) it->second.sens = mv.first > mv.second ? SensBudget::Revenu : SensBudget::Depense;
    }
    for (int k = 0; k < static_cast<int>(lm.mois.size()); ++k) {
        const MouvementsMois &mm = lm.mois[static_cast<std::size_t>(k)];
        for (const auto &[c, m] : mm.categories) {
            LigneAnnee &l = parCategorie[c];
            // A plain assignment is enough: LireMouvements keeps a single entry per category in
            // each month.
            l.realise[static_cast<std::size_t>(k)] = l.sens == SensBudget::Depense ? moins(m.retraits, m.depots)
                                                                                   : moins(m.depots, m.retraits);
        }
        for (const auto &[nom, m] : mm.autres) {
            // These lines have no usable id, so the label joins their months together.
            LigneAnnee &l = autres[nom];
            l.nom = nom;
            l.autre = true;
            l.realise[static_cast<std::size_t>(k)] = plus(l.realise[static_cast<std::size_t>(k)], moins(m.retraits, m.depots));
        }
    }
    for (auto &[c, l] : parCategorie) {
        l.nom = noms.nom(c);
        b.lignes.push_back(std::move(l));
    }
    for (auto &[nom, l] : autres) b.lignes.push_back(std::move(l));
    trier(b.lignes, noms);
    for (const LigneAnnee &l : b.lignes) {
        // The yearly totals use the same lines and the same sides as the monthly ones, so they
        // equal the sum of the twelve months.
        for (std::size_t k = 0; k < 12; ++k) {
            TotalBudget &t = (l.sens == SensBudget::Depense ? b.depenses : b.revenus)[k];
            if (l.prevu[k]) t.prevu = plus(t.prevu, *l.prevu[k]);
            t.realise = plus(t.realise, l.realise[k]);
        }
        TotalBudget &a = l.sens == SensBudget::Depense ? b.depensesAnnee : b.revenusAnnee;
        a.prevu = plus(a.prevu, l.totalPrevu());
        a.realise = plus(a.realise, l.totalRealise());
    }
    lecture.finir();
    return b;
}

// Extends the amount to the whole month by days elapsed, the current day included: 1000 on the
// 10th of a 31-day month gives 3100. Nothing is returned when the day lies outside the month. The
// divisor is at least 1, since a valid day starts at 1.
std::optional<std::int64_t> ARythme(std::int64_t realise, MoisBudget mois, const QDate &jour) {
    if (!jour.isValid() || MoisDe(jour) != mois) return std::nullopt;
    const Produit128 n = static_cast<Produit128>(realise) * jour.daysInMonth();
    const int ecoules = jour.day();
    Produit128 q = n / ecoules;
    const Produit128 r = n % ecoules;
    // Au plus proche, le pair à égalité, comme les montants.
    const Produit128 r2 = (r < 0 ? -r : r) * 2;
    // Division truncates toward zero, so the correction moves away from it. On the 2nd of a 31-day
    // month, 1 gives 31 / 2 = 15.5, rounded to 16, while 3 gives 46.5, which stays at the even 46;
    // -1 gives -16.
    if (r2 > ecoules || (r2 == ecoules && q % 2 != 0)) q += n < 0 ? -1 : 1;
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min()) trop();
    return static_cast<std::int64_t>(q);
}

std::optional<double> PartUtilisee(const LigneBudget &l) {
    if (!l.prevu) return std::nullopt;
    const std::int64_t r = l.realise();
    // Avoids a division by zero: anything realised against a planned 0 is infinitely over, and a
    // zero or negative net uses nothing. Elsewhere 750 out of 1000 gives 0.75.
    if (l.prevu->montant == 0) return r > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return static_cast<double>(r) / static_cast<double>(l.prevu->montant);
}

// ---------------------------------------------------------------- comptes du budget

std::vector<std::int64_t> ComptesExclusDuBudget(ModBD &bd) {
    Base &base = bd.base();
    std::vector<std::int64_t> ids;
    // Without a readable table, no account is excluded.
    if (!TableAnnexeLisible(base, TableAnnexeNommee(kTableExclus))) return ids;
    Instruction i(base, QStringLiteral("SELECT idCompte FROM kesmar_budgets_exclus ORDER BY idCompte"));
    while (i.step()) ids.push_back(i.entier(0));
    return ids;
}

// The list given replaces the whole previous set, in one transaction; an empty list puts every
// account back into the budget.
void ExclureComptesDuBudget(ModBD &bd, const std::vector<std::int64_t> &exclus) {
    Base &base = bd.base();
    TransactionBD tr(base);
    const TableAnnexe &t = TableAnnexeNommee(kTableExclus);
    if (exclus.empty() && !TableAnnexeLisible(base, t)) return;  // rien à écrire : la table reste absente
    AssurerTableAnnexe(base, t);
    base.executer(QStringLiteral("DELETE FROM kesmar_budgets_exclus"));
    Instruction ins(base, QStringLiteral("INSERT OR IGNORE INTO kesmar_budgets_exclus (idCompte) VALUES (?)"));
    for (std::int64_t id : exclus) {
        // SQLite refuses to bind values to a statement that has run and has not been reset.
        ins.reinitialiser();
        ins.bind(1, id);
        ins.executer();
    }
    tr.valider();
}

void OublierCompteDuBudget(Base &base, std::int64_t idCompte) {
    // Nothing is created or repaired here: a table in any other state is left alone. No
    // transaction is opened either, so the deletion belongs to the caller's if there is one.
    if (EtatTableAnnexe(base, TableAnnexeNommee(kTableExclus)) != EtatAnnexe::Conforme) return;
    Instruction del(base, QStringLiteral("DELETE FROM kesmar_budgets_exclus WHERE idCompte = ?"));
    del.bind(1, idCompte);
    del.executer();
}

// ---------------------------------------------------------------- écritures

bool ABudget(Base &base, const CategorieBudget &categorie) {
    if (!TableAnnexeLisible(base, TableAnnexeNommee(kTableBudgets))) return false;
    Instruction i(base, QStringLiteral("SELECT 1 FROM kesmar_budgets WHERE idCategorie IS ? LIMIT 1"));
    lierCategorie(i, 1, categorie);
    // Rows of both kinds and of all months count, even an amount that only starts later.
    return i.step();
}

void DefinirBudget(ModBD &bd, const CategorieBudget &categorie, std::int64_t montant, SensBudget sens,
                   MoisBudget mois, bool ceMoisSeulement) {
    if (montant < 0) throw Refus(QStringLiteral("Le montant prévu ne peut pas être négatif."));
    if (mois < kPremierMois || mois > kDernierMois)
        throw Refus(QStringLiteral("Le mois n'est pas valide (AAAA-MM, de 0001 à 9999)."));
    Base &base = bd.base();
    TransactionBD tr(base);
    // Checked inside the transaction, so the check and the insertion see the same state of the
    // file.
    exigerCategorie(bd, categorie);
    AssurerTableAnnexe(base, TableAnnexeNommee(kTableBudgets));
    // An amount from a month onward removes the later starts and this month's own amount, which
    // would hide it. With starts in 2024-01 and 2024-06 and own amounts in 2024-03 and 2024-08,
    // setting from 2024-03 removes the June start and the March amount; January still governs
    // February, and August keeps its own.
    Instruction del(base, ceMoisSeulement
                              ? QStringLiteral("DELETE FROM kesmar_budgets WHERE idCategorie IS ?1 AND Mois = ?2 AND SeulMois = 1")
                              : QStringLiteral("DELETE FROM kesmar_budgets WHERE idCategorie IS ?1 AND "
                                               "((SeulMois = 0 AND Mois >= ?2) OR (SeulMois = 1 AND Mois = ?2))"));
    lierCategorie(del, 1, categorie);
    del.bind(2, TexteMoisIso(mois));
    del.executer();
    insererPrevu(base, categorie, mois, Prevu{sens, montant, ceMoisSeulement});
    tr.valider();
}

// With a month, only the amount proper to that month goes, and the running one applies there
// again. Without a month, all the category's rows go. Returns the number of rows removed, which is
// at least 1 because zero is refused.
int SupprimerBudget(ModBD &bd, const CategorieBudget &categorie, std::optional<MoisBudget> mois) {
    Base &base = bd.base();
    TransactionBD tr(base);
    // Le budget d'une catégorie disparue (supprimée par un autre programme) se retire aussi.
    QString nom = QStringLiteral("« %1 »").arg(kSansCategorie);
    if (categorie) {
        Instruction i(base, QStringLiteral("SELECT nom FROM Categorie WHERE id = ?"));
        i.bind(1, *categorie);
        // The name serves only the refusal messages; a missing category is named by its number and
        // the deletion goes on.
        nom = i.step() ? QStringLiteral("La catégorie « %1 »").arg(i.colonne(0).versTexte())
                       : QStringLiteral("La catégorie n° %1").arg(*categorie);
    }
    int n = 0;
    if (TableAnnexeLisible(base, TableAnnexeNommee(kTableBudgets))) {
        Instruction del(base, mois ? QStringLiteral("DELETE FROM kesmar_budgets WHERE idCategorie IS ?1 AND Mois = ?2 "
                                                    "AND SeulMois = 1")
                                   : QStringLiteral("DELETE FROM kesmar_budgets WHERE idCategorie IS ?1"));
        lierCategorie(del, 1, categorie);
        if (mois) del.bind(2, TexteMoisIso(*mois));
        del.executer();
        n = base.lignesModifiees();
    }
    if (n == 0)
        throw Refus(mois ? QStringLiteral("%1 n'a pas de montant propre à %2 : rien n'est retiré.")
                                    .arg(nom, TexteMoisLong(*mois))
                              : QStringLiteral("%1 n'a pas de budget : rien n'est retiré.").arg(nom));
    tr.valider();
    return n;
}

// Handles the case where both categories have rows, which a change of id alone would leave side by
// side for the same months. It opens no transaction and is meant to run before the ids are
// updated, while each category can still be read separately.
void PreparerDeplacementBudgets(Base &base, const CategorieBudget &de, const CategorieBudget &vers,
                                FusionBudgets fusion) {
    if (EtatTableAnnexe(base, TableAnnexeNommee(kTableBudgets)) != EtatAnnexe::Conforme || de == vers) return;
    const TousPrevus source = lirePrevus(base, de), cible = lirePrevus(base, vers);
    if (source.empty() || cible.empty()) return;  // la mise à jour des colonnes suffit
    // A read limited to one category fills a single key, so begin() is the whole result.
    const PrevusCategorie &s = source.begin()->second, &c = cible.begin()->second;
    std::vector<std::pair<MoisBudget, Prevu>> nouveaux;
    if (fusion == FusionBudgets::Additionner) {
        // Mois par mois, la somme de ce que chacune prévoyait : à chaque mois où l'un des deux
        // montants mensuels change, puis à chaque mois qui a un montant propre.
        std::map<MoisBudget, bool> reperes;
        // The flag marks months with an own amount. reperes[m] alone creates the entry as false,
        // and the second loop turns it to true even if a start exists in the same month.
        for (const auto *p : {&s, &c}) {
            for (const auto &[m, v] : p->depuis) reperes[m];
            for (const auto &[m, v] : p->ceMois) reperes[m] = true;
        }
        for (const auto &[m, ceMois] : reperes) {
            // With 100 from 2024-01 on one side, and 50 from 2024-03 plus 80 for 2024-05 alone on
            // the other, all expenses: the result is 100 from January, 150 from March and 180 for
            // May alone. May is not a start, so the test on depuis prevents a needless new one
            // there.
            if (const auto v = additionner(s.enVigueur(m, false), c.enVigueur(m, false), false))
                if (s.depuis.count(m) || c.depuis.count(m)) nouveaux.push_back({m, *v});
            if (ceMois)
                if (const auto v = additionner(s.enVigueur(m), c.enVigueur(m), true)) nouveaux.push_back({m, *v});
        }
    }
    // Both sides are already in memory, so the rows can go before the sums are written.
    Instruction del(base, QStringLiteral("DELETE FROM kesmar_budgets WHERE idCategorie IS ?1"));
    lierCategorie(del, 1, de);
    del.executer();
    // Keeping the target means its rows stay untouched; only those of the source have been
    // removed.
    if (fusion == FusionBudgets::GarderCible) return;
    del.reinitialiser();
    lierCategorie(del, 1, vers);
    del.executer();
    // The sums are written directly under the target, and the source has no rows left to move.
    for (const auto &[m, p] : nouveaux) insererPrevu(base, vers, m, p);
}

}  // namespace kesmar

// SPDX-License-Identifier: GPL-3.0-or-later
#include "rapprochement.h"

#include "montants.h"
#include "regles.h"
#include "tablesAnnexes.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kesmar {

namespace {

// Une somme qui dépasse 64 bits serait fausse : la lecture s'arrête avec une phrase.
void ajouter(std::int64_t &total, std::int64_t v) {
    // The builtin stores the wrapped sum in total even when it reports an overflow, so total means
    // nothing after the throw. The callers pass locals that are dropped with the exception.
    if (__builtin_add_overflow(total, v, &total))
        throw Refus(QStringLiteral("les montants de ce compte sont trop grands pour être additionnés"));
}

// Gives the key only when the value is stored as an integer and fits an int. A key of 3000000000
// gives nothing, where a plain cast would turn it into -1294967296 and point at another
// transaction.
std::optional<int> cleExacte(const Valeur &v) {
    if (!v.estEntier()) return std::nullopt;
    const std::int64_t n = v.versEntier();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
}

// The order of these columns is the contract with lireRapprochement, which reads them by position.
// The queries that spell them out with an r. prefix keep the same order, so a column added or
// moved here must change in all of them.
const QString kColonnesRapprochement =
    QStringLiteral("id, idCompte, DateReleve, SoldeReleve, SoldeDepart, FaitLe, Equilibre");

// Reads seven consecutive columns starting at debut. sommeLignes is not filled here: a caller that
// needs the sum of the lines computes it afterwards.
Rapprochement lireRapprochement(const Instruction &i, int debut = 0) {
    Rapprochement r;
    r.id = i.entier(debut);
    r.idCompte = i.entier(debut + 1);
    r.dateReleve = i.texte(debut + 2);
    r.soldeReleve = i.entier(debut + 3);
    r.soldeDepart = i.entier(debut + 4);
    r.faitLe = i.texte(debut + 5);
    r.marqueEquilibre = i.entier(debut + 6) != 0;
    return r;
}

// Les rapprochements d'un compte, sans leurs sommes.
std::vector<Rapprochement> rapprochementsDuCompte(Base &base, std::int64_t idCompte) {
    std::vector<Rapprochement> r;
    if (!TableAnnexeLisible(base, TableRapprochement())) return r;
    // The ascending id order matters to callers: the last element is taken as the latest
    // reconciliation, both when undoing one and in Pointage::dernier.
    Instruction i(base, QStringLiteral("SELECT %1 FROM kesmar_rapprochement WHERE idCompte = ? ORDER BY id")
                            .arg(kColonnesRapprochement));
    i.bind(1, idCompte);
    while (i.step()) r.push_back(lireRapprochement(i));
    return r;
}

const TableAnnexe &tableReleveAttendu() { return TableAnnexeNommee(QStringLiteral("kesmar_releve_attendu")); }

}  // namespace

const TableAnnexe &TablePointage() { return TableAnnexeNommee(QStringLiteral("kesmar_pointage")); }
const TableAnnexe &TableRapprochement() { return TableAnnexeNommee(QStringLiteral("kesmar_rapprochement")); }

QString TexteSolde(std::int64_t dixMilliemes, const QLocale &loc) { return TexteDixMilliemes(dixMilliemes, loc, 2); }

QString EtatRapprochement(const Rapprochement &r) {
    if (r.equilibre()) return QStringLiteral("équilibré");
    // Both reasons can hold at once: the stored flag records that a line was touched, while the
    // sum shows whether the lines still lead to the statement balance.
    QStringList raisons;
    if (!r.marqueEquilibre) raisons << QStringLiteral("une de ses transactions a été modifiée depuis");
    // Sans débordement : les sommes sont lues en 64 bits, leur écart peut ne pas y tenir.
    const Somme128 fait = static_cast<Somme128>(r.soldeDepart) + r.sommeLignes;
    if (fait != r.soldeReleve) {
        // A sum outside 64 bits cannot be handed to TexteMontant, so in that case the message
        // names only the expected balance.
        const bool tient = fait >= std::numeric_limits<std::int64_t>::min() && fait <= std::numeric_limits<std::int64_t>::max();
        // Au centime, deux soldes qui diffèrent de moins d'un centime s'écriraient pareil.
        const QString releve = TexteMontant(r.soldeReleve);
        const QString obtenu = tient ? TexteMontant(static_cast<std::int64_t>(fait)) : QString();
        // Both figures are quoted only when their texts differ. If the statement balance and the
        // sum both print as 100,00 although they are a fraction of a cent apart, the second
        // sentence is used, as "100,00 instead of 100,00" would say nothing.
        raisons << (tient && obtenu != releve
                        ? QStringLiteral("ses transactions font un solde de %1 au lieu de %2").arg(obtenu, releve)
                        : QStringLiteral("ses transactions ne font plus le solde de %1").arg(releve));
    }
    return QStringLiteral("plus équilibré : ") + raisons.join(QStringLiteral(" ; "));
}

// ---------------------------------------------------------------- lectures

namespace {

// Les transactions rapprochées dans un compte : (clé, place de leur rapprochement). Cherchées par
// un tableau direct quand les clés sont serrées (le cas d'un registre), sinon triées.
struct MarquesCompte {
    std::vector<std::pair<std::int64_t, std::uint32_t>> marques;
    std::int64_t premiere = 0;
    std::vector<std::uint32_t> direct;  // clé − premiere → place + 1 ; 0 : pas rapprochée
    // Stays false when there is no mark; place then searches an empty list and answers -1.
    bool parTableau = false;

    // To be called once, after the last mark is added and before the first call to place: without
    // it the marks are neither in the table nor sorted, and the binary search would miss keys.
    void ranger() {
        if (marques.empty()) return;
        std::int64_t min = marques.front().first, max = min;
        for (const auto &m : marques) {
            min = std::min(min, m.first);
            max = std::max(max, m.first);
        }
        // The subtraction is done unsigned because the span between two signed 64-bit keys may
        // exceed the signed range, where a signed subtraction would overflow.
        const std::uint64_t etendue = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
        // The table is used only while its size stays in proportion to the marks. With 1000 marks
        // the limit is 4 × 1000 + 4096 = 8096: keys from 5000 to 9000 span 4000 and get a table of
        // 4001 entries, but one more key at 1000000 sends everything to the sorted list.
        parTableau = etendue < 4 * marques.size() + 4096;
        if (parTableau) {
            premiere = min;
            direct.assign(static_cast<std::size_t>(etendue) + 1, 0);
            // Places are stored plus one so that the zeros written by assign mean "no mark"; place
            // takes the one off again, which turns an empty entry into -1.
            for (const auto &[cle, place] : marques) direct[static_cast<std::size_t>(cle - min)] = place + 1;
        } else {
            std::sort(marques.begin(), marques.end());
        }
    }
    // La place du rapprochement de la clé, ou -1.
    std::int64_t place(std::int64_t cle) const {
        if (parTableau) {
            // Keys below the first mark or beyond the last one have no entry in the table. The
            // lower side is tested first, so that the unsigned conversion is reached only by keys
            // at or above premiere.
            if (cle < premiere || static_cast<std::uint64_t>(cle - premiere) >= direct.size()) return -1;
            return static_cast<std::int64_t>(direct[static_cast<std::size_t>(cle - premiere)]) - 1;
        }
        // Pairs compare by key, then by place. As 0 is the smallest place, the search lands on the
        // first pair with this key if there is one, and otherwise on a larger key, which the next
        // test rejects.
        const auto it = std::lower_bound(marques.begin(), marques.end(), std::make_pair(cle, std::uint32_t(0)));
        if (it == marques.end() || it->first != cle) return -1;
        return static_cast<std::int64_t>(it->second);
    }
};

// Binds the bytes as text without going through QString, which would replace badly encoded
// sequences. SQLITE_TRANSIENT makes SQLite take its own copy, so the array need not outlive the
// statement.
void lierOctets(Instruction &i, int index, const QByteArray &octets) {
    const int rc = sqlite3_bind_text(i.handle(), index, octets.constData(), static_cast<int>(octets.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw ErreurBD(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

// Une ligne lue, telle que la fenêtre la montre ; rien pour une ligne qu'elle ne liste pas.
std::optional<LignePointage> lireLigne(const Instruction &i) {
    sqlite3_stmt *st = i.handle();
    // The columns are expected in the order key, date, details, type, amount. A date that is not
    // stored as text excludes the line; the second pass of LirePointage applies the same test when
    // it looks for the earliest date.
    if (sqlite3_column_type(st, 1) != SQLITE_TEXT) return std::nullopt;
    const std::optional<int> cle = cleExacte(i.colonne(0));
    if (!cle) return std::nullopt;
    // Le montant signé comme MontantSigne de SQL, sans un appel de plus par ligne.
    const std::optional<std::int64_t> montant = MontantSigneSql(sqlite3_column_value(st, 3), sqlite3_column_value(st, 4));
    LignePointage ligne;
    ligne.indexTransaction = *cle;
    ligne.date = i.colonne(1);
    ligne.details = i.colonne(2);
    ligne.type = i.colonne(3);
    // An amount that cannot be read is kept raw for display. The line is still listed, but it
    // counts as 0 and ajoute is false, so checking it leaves the totals unchanged.
    if (!montant) ligne.montantBrut = i.colonne(4);
    ligne.montant = montant.value_or(0);
    ligne.ajoute = montant.has_value();
    return ligne;
}

}  // namespace

// Trois passages, sur une connexion, dans une lecture. 1 : les marques du compte, sur l'index de
// kesmar_pointage. 2 : les lignes du compte sur l'index (compte, date, type, montant), aucune ligne
// de la table lue : le montant de chaque rapprochée va à son rapprochement, et la plus ancienne
// date des autres borne le passage 3. 3 : les lignes non rapprochées à partir de cette date, dans
// l'ordre de l'index (compte, date), avec leur coche ; les rapprochées sont écartées sur les
// index, seules les lignes montrées sont lues dans la table.
EtatPointage LirePointage(Base &base, int idCompte) {
    EtatPointage etat;
    etat.idCompte = idCompte;
    // Une seule transaction de lecture : tous les chiffres viennent du même état du fichier.
    LectureBD lecture(base);

    const bool pointage = TableAnnexeLisible(base, TablePointage());
    // Reconciliations are used here only together with the marks that link lines to them. With one
    // of the two tables unreadable, every line of the account is treated as not reconciled.
    const bool rapprochement = pointage && TableAnnexeLisible(base, TableRapprochement());
    etat.rapprochements = rapprochementsDuCompte(base, idCompte);
    // Une marque ne vaut que pour un rapprochement de ce compte : une ligne venue d'un autre
    // compte n'y est pas rapprochée.
    const bool marquesPossibles = rapprochement && !etat.rapprochements.empty();

    // 1. Les marques.
    MarquesCompte marques;
    if (marquesPossibles) {
        // Maps a reconciliation id to its index in etat.rapprochements. The same index is stored
        // with each mark and later selects the entry of sommes.
        std::unordered_map<std::int64_t, std::uint32_t> place;
        for (std::size_t k = 0; k < etat.rapprochements.size(); ++k)
            place.emplace(etat.rapprochements[k].id, static_cast<std::uint32_t>(k));
        Instruction i(base, QStringLiteral("SELECT IndexTransaction, idRapprochement FROM kesmar_pointage WHERE "
                                           "idRapprochement IN (SELECT id FROM kesmar_rapprochement WHERE idCompte = ?1)"));
        i.bind(1, idCompte);
        sqlite3_stmt *st = i.handle();
        // Les marques viennent groupées par rapprochement (l'ordre de l'index) : la place du dernier resservie.
        std::int64_t dernierId = 0;
        std::uint32_t dernierePlace = 0;
        // Needed beside dernierId because an id of 0 would match its initial value and reuse a
        // place that was never looked up.
        bool dernierVu = false;
        while (i.step()) {
            const std::int64_t id = sqlite3_column_int64(st, 1);
            if (!dernierVu || id != dernierId) {
                const auto it = place.find(id);
                // An id without a place is skipped and the remembered one stays untouched, so the
                // next row is still compared with a pair that was really found.
                if (it == place.end()) continue;
                dernierId = id;
                dernierePlace = it->second;
                dernierVu = true;
            }
            marques.marques.emplace_back(sqlite3_column_int64(st, 0), dernierePlace);
        }
        marques.ranger();
    }

    // 2. Les sommes des rapprochements et la borne des non rapprochées (sans marque, toutes le
    // sont : pas de borne).
    std::vector<std::int64_t> sommes(etat.rapprochements.size(), 0);
    // Decides whether the third pass runs at all. With marks possible it starts false and turns
    // true at the first unreconciled line with a text date; an account whose lines are all
    // reconciled then skips that pass.
    bool autresVues = !marquesPossibles;
    QByteArray premiereDate;
    if (marquesPossibles) {
        Instruction i(base, QStringLiteral("SELECT IndexTransaction, DateTransaction, TypeTransaction, MontantTransaction "
                                           "FROM Transactions WHERE idCompte = ?1"));
        i.bind(1, idCompte);
        sqlite3_stmt *st = i.handle();
        while (i.step()) {
            const std::int64_t place = marques.place(sqlite3_column_int64(st, 0));
            if (place >= 0) {
                // A reconciled line whose amount cannot be read adds nothing to its
                // reconciliation, which may then no longer match its statement balance.
                const std::optional<std::int64_t> m = MontantSigneSql(sqlite3_column_value(st, 2), sqlite3_column_value(st, 3));
                if (m) ajouter(sommes[static_cast<std::size_t>(place)], *m);
            } else if (sqlite3_column_type(st, 1) == SQLITE_TEXT) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
                // The length is asked after the text, as sqlite3_column_bytes then gives the size
                // of that UTF-8 form. The view is valid only until the next step, so the date that
                // is kept is copied into a QByteArray.
                const std::string_view date(t, static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
                // The first date is taken without comparing, because nothing sorts before the
                // initially empty premiereDate. The comparison is by bytes, as with the BINARY
                // collation, so the bound agrees with the comparison and order of the third pass.
                if (!autresVues ||
                    date < std::string_view(premiereDate.constData(), static_cast<std::size_t>(premiereDate.size())))
                    premiereDate = QByteArray(date.data(), static_cast<qsizetype>(date.size()));
                autresVues = true;
            }
        }
    }
    // sommes runs parallel to the reconciliations. Their total becomes the reconciled balance from
    // which the window starts, and which TerminerRapprochement computes again to detect a changed
    // file.
    for (std::size_t k = 0; k < etat.rapprochements.size(); ++k) {
        etat.rapprochements[k].sommeLignes = sommes[k];
        ajouter(etat.soldeRapproche, sommes[k]);
    }

    // 3. Les lignes non rapprochées. La borne basse : ses octets mêmes (une date mal encodée ne
    // doit pas changer en chemin).
    if (autresVues) {
        // The sixth column exists only when the marks can be read. The loop below tests pointage
        // before reading column 5 for that reason.
        QString sql = QStringLiteral("SELECT t.IndexTransaction, t.DateTransaction, t.DetailsTransaction, t.TypeTransaction, "
                                     "t.MontantTransaction%1 FROM Transactions t")
                          .arg(pointage ? QStringLiteral(", p.IndexTransaction IS NOT NULL") : QString());
        if (pointage) sql += QStringLiteral(" LEFT JOIN kesmar_pointage p ON p.IndexTransaction = t.IndexTransaction");
        // The account is part of the join condition. A mark that belongs to another account's
        // reconciliation finds no r, so the line stays listed here, with its check shown.
        if (marquesPossibles)
            sql += QStringLiteral(" LEFT JOIN kesmar_rapprochement r ON r.id = p.idRapprochement AND r.idCompte = ?1");
        sql += QStringLiteral(" WHERE t.idCompte = ?1");
        if (marquesPossibles) sql += QStringLiteral(" AND t.DateTransaction >= ?2 AND r.id IS NULL");
        // Pointage::fixerDate finds the listed lines by a binary search on the date, so this order
        // is required and not just for display. The key settles lines of the same day and keeps
        // their order stable.
        sql += QStringLiteral(" ORDER BY t.DateTransaction COLLATE BINARY, t.IndexTransaction");
        Instruction i(base, sql);
        i.bind(1, idCompte);
        // Parameter 2 appears in the query under this same condition; binding it without marks
        // would fail, as the statement would have no such parameter.
        if (marquesPossibles) lierOctets(i, 2, premiereDate);
        while (i.step()) {
            std::optional<LignePointage> ligne = lireLigne(i);
            if (!ligne) continue;
            // Both flags start equal, so a freshly read state holds no pending change. Later only
            // pointee moves, and pointeeEnBase stays as the reference for what has to be written.
            ligne->pointee = ligne->pointeeEnBase = pointage && i.entier(5) != 0;
            etat.lignes.push_back(std::move(*ligne));
        }
    }

    if (TableAnnexeLisible(base, tableReleveAttendu())) {
        Instruction a(base, QStringLiteral("SELECT DateReleve, SoldeReleve FROM kesmar_releve_attendu WHERE idCompte = ?"));
        a.bind(1, idCompte);
        // A row with a date that DateValide rejects, or with a balance not stored as an integer,
        // is ignored as if no statement were expected.
        if (a.step() && DateValide(a.texte(0)) && a.colonne(1).estEntier())
            etat.releveAttendu = ReleveAttendu{a.texte(0), a.entier(1)};
    }
    lecture.finir();
    return etat;
}

std::vector<Rapprochement> LireRapprochements(Base &base, std::int64_t idCompte) {
    std::vector<Rapprochement> r = rapprochementsDuCompte(base, idCompte);
    if (r.empty() || !TableAnnexeLisible(base, TablePointage())) return r;
    // Only lines still in the reconciliation's own account are summed. A line moved to another
    // account keeps its mark but drops out of the sum, which makes the reconciliation show as no
    // longer balanced unless its amount was zero.
    Instruction i(base, QStringLiteral(
                            "SELECT p.idRapprochement, MontantSigne(t.TypeTransaction, t.MontantTransaction) "
                            "FROM kesmar_rapprochement r JOIN kesmar_pointage p ON p.idRapprochement = r.id "
                            "JOIN Transactions t ON t.IndexTransaction = p.IndexTransaction AND t.idCompte = r.idCompte "
                            "WHERE r.idCompte = ?"));
    i.bind(1, idCompte);
    std::map<std::int64_t, std::int64_t> sommes;
    while (i.step())
        if (!i.estNull(1)) ajouter(sommes[i.entier(0)], i.entier(1));
    // A reconciliation with no remaining line has no entry in the map; the access creates one at
    // 0, which is the right sum for it.
    for (Rapprochement &x : r) x.sommeLignes = sommes[x.id];
    return r;
}

std::optional<Rapprochement> RapprochementDeTransaction(Base &base, int indexTransaction) {
    // The tables must be exactly as expected; otherwise the answer is "not reconciled" instead of
    // an error, so the caller can go on with its own work.
    if (EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, TableRapprochement()) != EtatAnnexe::Conforme)
        return std::nullopt;
    Instruction i(base, QStringLiteral("SELECT r.id, r.idCompte, r.DateReleve, r.SoldeReleve, r.SoldeDepart, r.FaitLe, "
                                       "r.Equilibre FROM kesmar_pointage p JOIN kesmar_rapprochement r "
                                       "ON r.id = p.idRapprochement WHERE p.IndexTransaction = ?"));
    i.bind(1, indexTransaction);
    if (!i.step()) return std::nullopt;
    return lireRapprochement(i);
}

std::optional<Rapprochement> RapprochementDesLignesDuCompte(Base &base, const Valeur &idCompte) {
    // Comme pour une seule transaction : une table d'un autre programme n'empêche rien.
    if (EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, TableRapprochement()) != EtatAnnexe::Conforme)
        return std::nullopt;
    // Only one reconciliation is returned, the one with the latest statement date. When two share
    // that date, the higher id wins.
    Instruction i(base, QStringLiteral("SELECT r.id, r.idCompte, r.DateReleve, r.SoldeReleve, r.SoldeDepart, r.FaitLe, "
                                       "r.Equilibre FROM Transactions t JOIN kesmar_pointage p "
                                       "ON p.IndexTransaction = t.IndexTransaction JOIN kesmar_rapprochement r "
                                       "ON r.id = p.idRapprochement AND r.idCompte = t.idCompte "
                                       "WHERE t.idCompte IS ? ORDER BY r.DateReleve DESC, r.id DESC LIMIT 1"));
    i.bind(1, idCompte);
    if (!i.step()) return std::nullopt;
    return lireRapprochement(i);
}

PointeesEnAttente LirePointeesEnAttente(Base &base, std::int64_t idCompte) {
    PointeesEnAttente p;
    if (!TableAnnexeLisible(base, TablePointage())) return p;
    const bool rapprochement = TableAnnexeLisible(base, TableRapprochement());
    QString sql = QStringLiteral("SELECT MontantSigne(t.TypeTransaction, t.MontantTransaction) FROM kesmar_pointage p "
                                 "JOIN Transactions t ON t.IndexTransaction = p.IndexTransaction ");
    // A line is pending when no reconciliation of its own account holds it. That covers a mark
    // with no reconciliation, one whose reconciliation is gone, and one that belongs to another
    // account. Without the second table every mark is pending.
    if (rapprochement)
        sql += QStringLiteral("LEFT JOIN kesmar_rapprochement r ON r.id = p.idRapprochement AND r.idCompte = t.idCompte ");
    sql += QStringLiteral("WHERE t.idCompte = ?");
    if (rapprochement) sql += QStringLiteral(" AND r.id IS NULL");
    Instruction i(base, sql);
    i.bind(1, idCompte);
    while (i.step()) {
        // The line is counted before its amount is looked at: one with an unreadable amount is in
        // nombre but adds nothing to somme.
        ++p.nombre;
        if (!i.estNull(0)) ajouter(p.somme, i.entier(0));
    }
    return p;
}

std::vector<Rapprochement> LireTousLesRapprochements(Base &base) {
    std::vector<Rapprochement> tous;
    if (!TableAnnexeLisible(base, TableRapprochement())) return tous;
    std::vector<std::int64_t> comptes;
    {
        // The accounts are collected first, in a block of their own, so that this statement is
        // finished before LireRapprochements runs its queries for each of them.
        Instruction i(base, QStringLiteral("SELECT DISTINCT idCompte FROM kesmar_rapprochement ORDER BY idCompte"));
        while (i.step()) comptes.push_back(i.entier(0));
    }
    for (const std::int64_t c : comptes)
        for (Rapprochement &r : LireRapprochements(base, c)) tous.push_back(std::move(r));
    return tous;
}

std::vector<std::int64_t> PointagesSansTransaction(Base &base) {
    std::vector<std::int64_t> cles;
    if (!TableAnnexeLisible(base, TablePointage())) return cles;
    // Lists marks whose transaction no longer exists. They are only reported here, in key order;
    // nothing is deleted.
    Instruction i(base, QStringLiteral("SELECT p.IndexTransaction FROM kesmar_pointage p WHERE NOT EXISTS "
                                       "(SELECT 1 FROM Transactions t WHERE t.IndexTransaction = p.IndexTransaction) "
                                       "ORDER BY 1"));
    while (i.step()) cles.push_back(i.entier(0));
    return cles;
}

// ---------------------------------------------------------------- écritures

namespace {

// Les coches de la fenêtre qui diffèrent du fichier ; dans l'écriture ouverte.
void ecrireCoches(Base &base, const std::vector<LignePointage> &lignes, std::size_t debut) {
    const bool rapprochement = TableAnnexeLisible(base, TableRapprochement());
    // Selecting from Transactions means that no mark is created for a line deleted since the
    // window was read. OR IGNORE leaves an existing mark as it is, including the reconciliation it
    // may belong to.
    Instruction pointer(base, QStringLiteral(
                                  "INSERT OR IGNORE INTO kesmar_pointage (IndexTransaction, idRapprochement) "
                                  "SELECT IndexTransaction, NULL FROM Transactions WHERE IndexTransaction = ?1"));
    // Une ligne rapprochée dans son compte (par un autre programme, entre-temps) garde sa marque.
    Instruction depointer(
        base, rapprochement
                  ? QStringLiteral("DELETE FROM kesmar_pointage WHERE IndexTransaction = ?1 AND (idRapprochement IS NULL "
                                   "OR idRapprochement NOT IN (SELECT r.id FROM kesmar_rapprochement r JOIN Transactions t "
                                   "ON t.idCompte = r.idCompte WHERE t.IndexTransaction = ?1))")
                  : QStringLiteral("DELETE FROM kesmar_pointage WHERE IndexTransaction = ?1"));
    for (std::size_t k = debut; k < lignes.size(); ++k) {
        const LignePointage &l = lignes[k];
        // Only checks changed in the window are written, so a mark set or removed meanwhile by
        // another program survives on the lines the user did not touch.
        if (l.pointee == l.pointeeEnBase) continue;
        Instruction &i = l.pointee ? pointer : depointer;
        i.reinitialiser();
        i.bind(1, l.indexTransaction);
        i.executer();
    }
}

}  // namespace

void EnregistrerPointages(Base &base, const std::vector<LignePointage> &lignes) {
    TransactionBD tr(base);
    // The table has to exist before ecrireCoches prepares its statements, which name it.
    AssurerTableAnnexe(base, TablePointage());
    ecrireCoches(base, lignes, 0);
    tr.valider();
}

std::int64_t TerminerRapprochement(Base &base, int idCompte, const QString &dateReleve, std::int64_t soldeReleve,
                                   std::int64_t soldeDepart, const std::vector<LignePointage> &lignes,
                                   std::size_t nbListees) {
    // Keeps the loop below within the vector, and makes the later call for the remaining lines
    // start at the end at most.
    nbListees = std::min(nbListees, lignes.size());
    TransactionBD tr(base);
    AssurerTableAnnexe(base, TablePointage());
    AssurerTableAnnexe(base, TableRapprochement());

    // Le fichier doit être celui que la fenêtre a lu : même solde rapproché.
    const std::vector<Rapprochement> avant = LireRapprochements(base, idCompte);
    std::int64_t rapproche = 0;
    // The sum is taken again from the file, inside the write. If a reconciled line was edited,
    // moved or deleted since the window opened, it differs from soldeDepart unless the changes
    // cancel out, and nothing is recorded.
    for (const Rapprochement &r : avant) ajouter(rapproche, r.sommeLignes);
    const QString change = QStringLiteral("le fichier a changé depuis l'ouverture de la fenêtre (un autre programme "
                                          "l'a modifié) ; rouvrez-la pour rapprocher le compte");
    if (rapproche != soldeDepart) throw Refus(change);

    // The row is written as balanced before this has been checked. That holds because the checks
    // further down throw before valider is reached.
    Instruction ins(base, QStringLiteral("INSERT INTO kesmar_rapprochement (idCompte, DateReleve, SoldeReleve, "
                                         "SoldeDepart, FaitLe, Equilibre) VALUES (?, ?, ?, ?, ?, 1)"));
    ins.bind(1, idCompte);
    ins.bind(2, dateReleve);
    ins.bind(3, soldeReleve);
    ins.bind(4, soldeDepart);
    ins.bind(5, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    ins.executer();
    // Read straight after the insert, before marquer adds rows of its own to another table and
    // changes the last inserted id.
    const std::int64_t id = base.dernierId();

    // Les lignes listées : cochées → rapprochées ; décochées → plus pointées.
    Instruction marquer(base, QStringLiteral(
                                  "INSERT INTO kesmar_pointage (IndexTransaction, idRapprochement) "
                                  "SELECT IndexTransaction, ?2 FROM Transactions WHERE IndexTransaction = ?1 AND idCompte = ?3 "
                                  "ON CONFLICT (IndexTransaction) DO UPDATE SET idRapprochement = excluded.idRapprochement"));
    // attendues counts the checked lines and marquees the rows really written. A line deleted or
    // moved to another account selects nothing in marquer and adds 0, so the two counts part.
    std::int64_t attendues = 0, marquees = 0, somme = 0;
    std::vector<LignePointage> decochees;
    for (std::size_t k = 0; k < nbListees; ++k) {
        const LignePointage &l = lignes[k];
        if (!l.pointee) {
            // A line unchecked in the window and unmarked in the file needs no write; only those
            // that lose their mark are collected for ecrireCoches.
            if (l.pointeeEnBase) decochees.push_back(l);
            continue;
        }
        marquer.reinitialiser();
        marquer.bind(1, l.indexTransaction);
        marquer.bind(2, id);
        marquer.bind(3, idCompte);
        marquer.executer();
        ++attendues;
        marquees += base.lignesModifiees();
        ajouter(somme, l.montant);
    }
    ecrireCoches(base, decochees, 0);
    // Les lignes datées après le relevé gardent leurs coches pour le prochain.
    ecrireCoches(base, lignes, nbListees);

    // Relu dans l'écriture : les lignes marquées font bien le solde du relevé.
    Instruction relue(base, QStringLiteral("SELECT MontantSigne(t.TypeTransaction, t.MontantTransaction) "
                                           "FROM kesmar_pointage p JOIN Transactions t ON t.IndexTransaction = p.IndexTransaction "
                                           "WHERE p.idRapprochement = ? AND t.idCompte = ?"));
    relue.bind(1, id);
    relue.bind(2, idCompte);
    std::int64_t sommeRelue = 0;
    while (relue.step())
        if (!relue.estNull(0)) ajouter(sommeRelue, relue.entier(0));
    std::int64_t solde = soldeDepart;
    ajouter(solde, sommeRelue);
    // With a start of 1000 and lines of +250 and -50, somme is 200 and the statement must say
    // 1200. If the second line became -60 meanwhile, sommeRelue is 190 and the write is refused.
    // The sum is compared too, so that changed amounts are noticed even when the balance happens
    // to fit.
    if (marquees != attendues || sommeRelue != somme || solde != soldeReleve) throw Refus(change);
    // Le relevé proposé est fait : le prochain rapprochement n'en repart pas.
    if (TableAnnexeLisible(base, tableReleveAttendu())) {
        // An expected statement dated after this one is kept, since it is still to be reconciled.
        // The dates are compared as text.
        Instruction fait(base, QStringLiteral("DELETE FROM kesmar_releve_attendu WHERE idCompte = ? AND DateReleve <= ?"));
        fait.bind(1, idCompte);
        fait.bind(2, dateReleve);
        fait.executer();
    }
    tr.valider();
    return id;
}

std::optional<Rapprochement> DefaireDernierRapprochement(Base &base, int idCompte) {
    TransactionBD tr(base);
    const std::vector<Rapprochement> r = rapprochementsDuCompte(base, idCompte);
    // Leaving here without valider is harmless, as nothing has been written yet.
    if (r.empty()) return std::nullopt;
    const Rapprochement dernier = r.back();
    if (TableAnnexeLisible(base, TablePointage())) {
        // The marks are released, not deleted: the lines go back to checked and pending, so the
        // window lists them again with their checks in place. The marks outlive the reconciliation
        // for that reason.
        Instruction i(base, QStringLiteral("UPDATE kesmar_pointage SET idRapprochement = NULL WHERE idRapprochement = ?"));
        i.bind(1, dernier.id);
        i.executer();
    }
    Instruction d(base, QStringLiteral("DELETE FROM kesmar_rapprochement WHERE id = ?"));
    d.bind(1, dernier.id);
    d.executer();
    tr.valider();
    return dernier;
}

// Opens no transaction of its own, so it can be part of a larger write by the caller. The date is
// stored as given; LirePointage ignores it on reading if DateValide rejects it.
void GarderReleveAttendu(Base &base, std::int64_t idCompte, const ReleveAttendu &releve) {
    AssurerTableAnnexe(base, tableReleveAttendu());
    Instruction i(base, QStringLiteral("INSERT OR REPLACE INTO kesmar_releve_attendu (idCompte, DateReleve, SoldeReleve) "
                                       "VALUES (?, ?, ?)"));
    i.bind(1, idCompte);
    i.bind(2, releve.date);
    i.bind(3, releve.solde);
    i.executer();
}

void MarquerRapprochementsModifies(Base &base, const std::vector<std::int64_t> &indexTransactions) {
    // Appelée par toutes les suppressions : une table étrangère n'arrête pas la suppression.
    if (indexTransactions.empty() || EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, TableRapprochement()) != EtatAnnexe::Conforme)
        return;
    // The reconciliation is found through the mark, so this has to run while the marks of these
    // transactions are still in the table. A mark without a reconciliation gives NULL, which
    // equals no id, and the update changes nothing.
    Instruction i(base, QStringLiteral("UPDATE kesmar_rapprochement SET Equilibre = 0 WHERE Equilibre <> 0 AND id = "
                                       "(SELECT idRapprochement FROM kesmar_pointage WHERE IndexTransaction = ?)"));
    for (const std::int64_t cle : indexTransactions) {
        i.reinitialiser();
        i.bind(1, cle);
        i.executer();
    }
}

void MarquerRapprochementsDuCompte(Base &base, const Valeur &idCompte) {
    if (EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, TableRapprochement()) != EtatAnnexe::Conforme)
        return;
    // The lines are found by their present account, so the call has to come before they are
    // deleted or moved. IS, unlike =, also matches when the account is NULL.
    Instruction i(base, QStringLiteral("UPDATE kesmar_rapprochement SET Equilibre = 0 WHERE Equilibre <> 0 AND id IN "
                                       "(SELECT p.idRapprochement FROM kesmar_pointage p JOIN Transactions t "
                                       "ON t.IndexTransaction = p.IndexTransaction WHERE t.idCompte IS ?)"));
    i.bind(1, idCompte);
    i.executer();
}

void PointerTransactions(Base &base, const std::vector<std::int64_t> &indexTransactions) {
    if (indexTransactions.empty()) return;
    AssurerTableAnnexe(base, TablePointage());
    // The keys are not checked against Transactions, unlike in ecrireCoches: the caller must pass
    // lines that exist, or PointagesSansTransaction will report them. A line already marked keeps
    // its mark.
    Instruction i(base, QStringLiteral("INSERT OR IGNORE INTO kesmar_pointage (IndexTransaction, idRapprochement) "
                                       "VALUES (?, NULL)"));
    // Les clés qui se suivent (les lignes d'un import) en une instruction : 2 à 3 µs de moins par ligne.
    std::optional<Instruction> suite;
    // Shorter runs go through the single-row statement. For the keys 10 to 19 followed by 42, the
    // first run has 10 keys and is written at once with the bounds 10 and 19; 42 is then inserted
    // alone.
    constexpr std::size_t kSuiteMin = 8;
    for (std::size_t k = 0; k < indexTransactions.size();) {
        std::size_t fin = k + 1;
        // The test against the largest value comes first, because adding 1 to it would overflow.
        while (fin < indexTransactions.size() && indexTransactions[fin - 1] < std::numeric_limits<std::int64_t>::max() &&
               indexTransactions[fin] == indexTransactions[fin - 1] + 1)
            ++fin;
        if (fin - k >= kSuiteMin) {
            // The range statement is prepared at the first long run only, then reused; a call with
            // scattered keys never pays for it.
            if (!suite)
                suite.emplace(base, QStringLiteral("WITH RECURSIVE k(c) AS (VALUES (?1) UNION ALL SELECT c + 1 FROM k "
                                                   "WHERE c < ?2) INSERT OR IGNORE INTO kesmar_pointage "
                                                   "(IndexTransaction, idRapprochement) SELECT c, NULL FROM k"));
            suite->reinitialiser();
            suite->bind(1, indexTransactions[k]);
            suite->bind(2, indexTransactions[fin - 1]);
            suite->executer();
        } else {
            for (std::size_t j = k; j < fin; ++j) {
                i.reinitialiser();
                i.bind(1, indexTransactions[j]);
                i.executer();
            }
        }
        // fin is at least k + 1, so each turn moves forward and each key is handled once, in the
        // order given. Duplicate keys break a run and are absorbed by OR IGNORE.
        k = fin;
    }
}

// ---------------------------------------------------------------- Pointage

Pointage::Pointage(EtatPointage etat) : etat_(std::move(etat)) {
    for (const LignePointage &l : etat_.lignes)
        if (l.pointee != l.pointeeEnBase) ++nbChangees_;
}

// The pointer refers to an element held by this object, so it must not be kept longer than the
// object. Null means that the account has never been reconciled or has no readable reconciliation.
const Rapprochement *Pointage::dernier() const {
    return etat_.rapprochements.empty() ? nullptr : &etat_.rapprochements.back();
}

void Pointage::fixerDate(const QString &dateReleve) {
    // Les lignes sont triées par date : celles jusqu'à la date du relevé en sont le début.
    const auto fin = std::partition_point(etat_.lignes.begin(), etat_.lignes.end(), [&](const LignePointage &l) {
        // The dates compare as text, and a line of the statement's own day is included. With lines
        // on the 3rd, 10th and 17th of a month and a statement on the 10th, the first two are
        // listed.
        return l.date.versTexte() <= dateReleve;
    });
    nbListees_ = static_cast<std::size_t>(fin - etat_.lignes.begin());
    recalculer();
}

// Rebuilds the totals from the listed lines alone; checks on later lines are kept but not counted.
// Needed whenever the listed range or many checks change, while pointer adjusts the totals one
// line at a time.
void Pointage::recalculer() {
    pointe_ = 0;
    nbPointees_ = 0;
    for (std::size_t k = 0; k < nbListees_; ++k) {
        const LignePointage &l = etat_.lignes[k];
        if (!l.pointee) continue;
        ++nbPointees_;
        pointe_ += l.montant;
    }
}

void Pointage::pointer(std::size_t i, bool oui) {
    // Lines after the statement date are outside the totals, so changing one here would make
    // pointe_ count an amount that recalculer leaves out.
    if (i >= nbListees_) return;
    LignePointage &l = etat_.lignes[i];
    // Without this return, checking a line twice would add its amount twice and upset nbChangees_.
    if (l.pointee == oui) return;
    l.pointee = oui;
    if (oui) {
        pointe_ += l.montant;
        ++nbPointees_;
    } else {
        pointe_ -= l.montant;
        --nbPointees_;
    }
    // The flag has just flipped, so the line either starts or stops differing from the file. One
    // step up or down therefore keeps the count exact without going through the lines.
    if (l.pointee != l.pointeeEnBase) ++nbChangees_;
    else --nbChangees_;
}

// Puts back checks saved by cochesChangees onto a state that may have been read again. Keys no
// longer present are ignored, lines not named keep their check, and the change count is redone
// against the new file values.
void Pointage::reprendreCoches(const std::vector<std::pair<int, bool>> &coches) {
    std::unordered_map<int, bool> voulues(coches.begin(), coches.end());
    nbChangees_ = 0;
    for (LignePointage &l : etat_.lignes) {
        const auto it = voulues.find(l.indexTransaction);
        if (it != voulues.end()) l.pointee = it->second;
        if (l.pointee != l.pointeeEnBase) ++nbChangees_;
    }
    recalculer();
}

std::vector<std::pair<int, bool>> Pointage::cochesChangees() const {
    std::vector<std::pair<int, bool>> c;
    for (const LignePointage &l : etat_.lignes)
        if (l.pointee != l.pointeeEnBase) c.emplace_back(l.indexTransaction, l.pointee);
    return c;
}

// The totals are computed in a wider type and narrowed only here. A result that does not fit 64
// bits is reported as absent rather than wrapped into a plausible but false amount.
std::optional<std::int64_t> Pointage::dansLaPlage(Somme128 v) {
    if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

std::optional<std::int64_t> Pointage::pointe() const { return dansLaPlage(pointe_); }

std::optional<std::int64_t> Pointage::soldePointe() const { return dansLaPlage(pointe_ + etat_.soldeRapproche); }

std::optional<std::int64_t> Pointage::ecart() const {
    // No statement balance entered gives no gap at all, which is different from a gap of 0 and
    // keeps equilibre false.
    if (!soldeReleve_) return std::nullopt;
    // Positive when the statement holds more than the checked lines explain: a statement of 120, a
    // reconciled balance of 100 and 15 checked leave 5 to find.
    return dansLaPlage(static_cast<Somme128>(*soldeReleve_) - (pointe_ + etat_.soldeRapproche));
}

bool Pointage::equilibre() const {
    const auto e = ecart();
    // The last two terms test that the values exist, not that they differ from zero. The gap can
    // be 0 while the checked total alone is out of range, and such an account must not be
    // presented as balanced.
    return e && *e == 0 && soldePointe() && pointe();
}

}  // namespace kesmar

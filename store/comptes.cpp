// SPDX-License-Identifier: GPL-3.0-or-later
#include "comptes.h"

#include "apprentissage.h"
#include "budgets.h"
#include "derives.h"
#include "ecritures.h"
#include "rapprochement.h"
#include "tablesAnnexes.h"
#include "liensVirements.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>

namespace kesmar {

namespace {

using Table = TableEntree;
const Table &table(GenreEntree g) { return TableDe(g); }

// La colonne d'une table annexe qui nomme ce genre d'entrée ("" si aucune).
const QString &colonneAnnexe(const TableAnnexe &t, GenreEntree g) {
    // Callers read an empty result as a table that has nothing to do with this kind of entry, and
    // pass over it.
    return g == GenreEntree::Compte ? t.colonneCompte : t.colonneCategorie;
}

// Lets the article and noun held in the table description open a sentence. An empty text is
// returned as is, because s[0] needs a first character.
QString majuscule(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

// French plural: zero and one both take the singular, so 0 gives « 0 transaction » and 2 gives « 2
// transactions ».
QString combien(std::int64_t n, const QString &singulier, const QString &pluriel) {
    return QStringLiteral("%1 %2").arg(n).arg(n > 1 ? pluriel : singulier);
}

// For queries that count with COUNT(*), which give exactly one row even when nothing matches: that
// is why the result of step() is not tested.
std::int64_t nombre(Instruction &i) {
    i.step();
    return i.entier(0);
}

// The name is dropped: only the check made by the lookup matters here, so this goes before any row
// is pointed at id.
void exigerExiste(ModBD &bd, GenreEntree g, std::int64_t id) { NomEntree(bd, g, id); }

// Met à jour toutes les colonnes qui nomment « de » (transactions et tables annexes présentes).
std::int64_t deplacer(ModBD &bd, const Deplacement &d, FusionBudgets fusion = FusionBudgets::GarderCible) {
    // Opens no write of its own: both callers hold an EcritureBD around it and validate
    // afterwards, so the transactions, links, learning and annex tables change together or not at
    // all. The count returned covers the transactions only, not the annex rows.
    Base &base = bd.base();
    const Table &t = table(d.genre);
    // Every UPDATE below takes the same two parameters: 1 is the new id, 2 the old one. Without a
    // destination the column becomes Null, which leaves the transactions without a category.
    const auto lier = [&](Instruction &i) {
        if (d.vers) i.bind(1, *d.vers);
        else i.bindNull(1);
        i.bind(2, d.de);
    };
    // Des transactions rapprochées qui changent de compte : leurs rapprochements ne sont plus équilibrés.
    if (d.genre == GenreEntree::Compte) MarquerRapprochementsDuCompte(base, d.de);
    // IS rather than = so that a Null old value also matches: RattacherTransactions relies on it
    // for transactions that have no account. The reconciliations are marked before this line,
    // while the transactions still carry the old id.
    Instruction maj(base, QStringLiteral("UPDATE Transactions SET %1 = ? WHERE %1 IS ?").arg(t.colonne));
    lier(maj);
    maj.executer();
    // Read at once: the steps that follow write too, and would replace this count with their own.
    const std::int64_t n = base.lignesModifiees();
    // Un virement dont les deux côtés arrivent dans le même compte n'en est plus un : délié ici.
    if (d.genre == GenreEntree::Compte) DelierVirementsMemeCompte(base);
    DeplacerApprentissage(base, d.genre == GenreEntree::Compte, d.de, d.vers);
    // Deux budgets pour une même catégorie : réunis d'abord, la mise à jour ne heurte alors aucune clé.
    if (d.genre == GenreEntree::Categorie)
        PreparerDeplacementBudgets(base, d.de.estEntier() ? CategorieBudget(d.de.versEntier()) : std::nullopt, d.vers,
                                   fusion);
    // Same filter as UsageEntree: what is counted there as a use is what is moved here. A table
    // that is absent or not in the expected form is left untouched.
    for (const TableAnnexe &a : TablesAnnexes()) {
        const QString &col = colonneAnnexe(a, d.genre);
        if (col.isEmpty() || EtatTableAnnexe(base, a) != EtatAnnexe::Conforme) continue;
        Instruction i(base, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 IS ?").arg(a.nom, col));
        lier(i);
        i.executer();
    }
    return n;
}

QString phraseUtilisee(GenreEntree g, const QString &nom, std::int64_t id, const Usage &u) {
    const Table &t = table(g);
    // With transactions alone, a short sentence is enough; as soon as an annex table names the
    // entry, everything is listed. UsageEntree keeps only annexes with at least one row, so an
    // empty list really means no annex use.
    if (u.annexes.empty()) {
        const QString n = combien(u.transactions, QStringLiteral("transaction"), QStringLiteral("transactions"));
        if (t.feminin)
            return QStringLiteral("La catégorie « %1 » (id %2) sert encore à %3 : elle n'est pas supprimée.")
                .arg(nom)
                .arg(id)
                .arg(n);
        return QStringLiteral("Le compte « %1 » (id %2) a encore %3 : il n'est pas supprimé.").arg(nom).arg(id).arg(n);
    }
    QStringList parts;
    if (u.transactions > 0)
        parts << combien(u.transactions, QStringLiteral("transaction"), QStringLiteral("transactions"));
    for (const Usage::Annexe &a : u.annexes) {
        parts << CompterLignesAnnexes(TableAnnexeNommee(a.table), a.lignes);
    }
    // At least one part exists here, since annexes is not empty; last() depends on it. One part
    // stands alone, and three give « a, b et c ».
    const QString liste = parts.size() == 1 ? parts[0]
                                            : QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) +
                                                  QStringLiteral(" et ") + parts.last();
    // %4 appears twice and a single argument fills both places: the feminine « e » of « nommée »
    // and « supprimée », or nothing.
    return QStringLiteral("%1 « %2 » (id %3) est encore nommé%4 par %5 : %6 n'est pas supprimé%4.")
        .arg(majuscule(t.le), nom)
        .arg(id)
        .arg(t.feminin ? QStringLiteral("e") : QString(), liste, t.feminin ? QStringLiteral("elle") : QStringLiteral("il"));
}

}  // namespace

// ---------------------------------------------------------------- règles des noms

QString CleNom(const QString &nom) {
    // The key serves to compare names, not to be displayed. Decomposition must come first: « É »
    // becomes « E » plus a combining accent, the loop drops the accent, and case folding gives « e
    // ». So « Épargne » and «  epargne » share the key « epargne ».
    const QString decompose = nom.trimmed().normalized(QString::NormalizationForm_KD);
    QString cle;
    cle.reserve(decompose.size());
    for (QChar c : decompose)
        if (c.category() != QChar::Mark_NonSpacing) cle += c;
    return cle.toCaseFolded();
}

QString NomValide(const QString &brut) {
    // Trimmed before the checks: a tab or line break at either end simply disappears, and only one
    // inside the name is refused. Callers must store the returned text, not the raw one.
    const QString nom = brut.trimmed();
    if (nom.isEmpty()) throw Refus(QStringLiteral("Le nom ne peut pas être vide."));
    // The line and paragraph separators have Unicode categories of their own, outside the control
    // characters, hence the two separate tests.
    for (QChar c : nom)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            throw Refus(QStringLiteral("Le nom ne peut pas contenir de saut de ligne ni de tabulation."));
    return nom;
}

void ExigerNomLibre(ModBD &bd, GenreEntree g, const QString &nom, std::optional<std::int64_t> sauf) {
    // Compares by CleNom, which SQL does not know, so every name of the table is read. Only the
    // table of this kind is searched: an account and a category may bear the same name. To be
    // called inside the write that stores the name, so that it stays free until then.
    const Table &t = table(g);
    const QString cle = CleNom(nom);
    Instruction i(bd.base(), QStringLiteral("SELECT id, nom FROM %1").arg(t.table));
    while (i.step()) {
        // When renaming, the entry is not compared with itself, which allows « epargne » to become
        // « Épargne ». A row whose id is Null is never taken for the excepted one.
        if (sauf && !i.estNull(0) && i.entier(0) == *sauf) continue;
        const QString autre = i.colonne(1).versTexte();
        if (CleNom(autre) == cle)
            throw Refus(QStringLiteral("Le nom « %1 » est déjà pris par %2 %3 « %4 ».")
                                 .arg(nom, t.le)
                                 .arg(i.entier(0))
                                 .arg(autre));
    }
}

std::int64_t ProchainId(ModBD &bd, GenreEntree g) {
    const Table &t = table(g);
    // Usual case: one more than the largest id. An empty table gives 1, a largest id of 41 gives
    // 42, and a negative largest id also gives 1.
    Instruction max(bd.base(), QStringLiteral("SELECT MAX(id) FROM %1").arg(t.table));
    max.step();
    const std::int64_t plusGrand = max.estNull(0) ? 0 : max.entier(0);
    // Strictly below the limit, so that adding 1 still fits in 32 bits: AjouterEntree narrows the
    // id to int for the opening transaction.
    if (plusGrand < std::numeric_limits<std::int32_t>::max()) return std::max<std::int64_t>(plusGrand, 0) + 1;
    // The largest id is already at or above the limit: look for the first gap from 1 instead. With
    // 1, 2, 4 and 2147483647, attendu reaches 3, meets 4 and stops, so 3 is returned.
    Instruction ids(bd.base(), QStringLiteral("SELECT id FROM %1 WHERE id >= 1 ORDER BY id").arg(t.table));
    std::int64_t attendu = 1;
    while (ids.step()) {
        if (ids.entier(0) != attendu) break;
        ++attendu;
    }
    // Reached when the ids follow one another without a gap up to the 32-bit limit.
    if (attendu > std::numeric_limits<std::int32_t>::max())
        throw Refus(QStringLiteral("Il n'y a plus d'id libre dans la table %1.").arg(t.table));
    return attendu;
}

Usage UsageEntree(ModBD &bd, GenreEntree g, const Valeur &id) {
    Base &base = bd.base();
    const Table &t = table(g);
    Usage u;
    // IS accepts a Null id too: the count is then that of transactions with no account or
    // category.
    Instruction n(base, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE %1 IS ?").arg(t.colonne));
    n.bind(1, id);
    u.transactions = nombre(n);
    for (const TableAnnexe &a : TablesAnnexes()) {
        const QString &col = colonneAnnexe(a, g);
        // Une table de ce nom faite par un autre n'est pas à nous : elle ne compte pas.
        if (col.isEmpty() || EtatTableAnnexe(base, a) != EtatAnnexe::Conforme) continue;
        Instruction i(base, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS ?").arg(a.nom, col));
        i.bind(1, id);
        // Tables without a matching row are not recorded; phraseUtilisee chooses its wording from
        // whether this list is empty.
        if (const std::int64_t lignes = nombre(i); lignes > 0) u.annexes.push_back({a.nom, lignes});
    }
    return u;
}

// ---------------------------------------------------------------- écritures

std::int64_t AjouterEntree(ModBD &bd, GenreEntree g, const QString &nomBrut, const std::optional<SoldeOuverture> &solde) {
    const Table &t = table(g);
    const QString nom = NomValide(nomBrut);
    // A zero balance creates no transaction, so its date is not examined.
    if (solde && solde->montant != 0 && !DateValide(solde->date))
        throw Refus(QStringLiteral("La date du solde d'ouverture n'est pas valide (AAAA-MM-JJ)."));
    Base &base = bd.base();
    // The name and date are checked before the write opens. The free name and the next id are
    // looked up inside it, so that nothing can take either one before the insertion.
    EcritureBD tr(base);
    ExigerNomLibre(bd, g, nom, std::nullopt);
    const std::int64_t id = ProchainId(bd, g);
    AjoutEntree(base, t.table).ajouter(id, nom);
    // The stored amount is always positive and the type carries the sign: a balance of -250000
    // becomes a withdrawal of 250000. The account is inserted first, since this transaction names
    // it. For a category the balance is ignored.
    if (g == GenreEntree::Compte && solde && solde->montant != 0)
        bd.AjouterTransaction(solde->date, kSoldeInitial, solde->montant > 0 ? kDepot : kRetrait,
                              solde->montant > 0 ? solde->montant : -solde->montant, static_cast<int>(id), 0);
    tr.valider();
    return id;
}

QString RenommerEntree(ModBD &bd, GenreEntree g, std::int64_t id, const QString &nomBrut) {
    const Table &t = table(g);
    const QString nom = NomValide(nomBrut);
    Base &base = bd.base();
    EcritureBD tr(base);
    // Read before the UPDATE, because the former name is what the caller gets back.
    const QString ancien = NomEntree(bd, g, id);
    ExigerNomLibre(bd, g, nom, id);
    Instruction maj(base, QStringLiteral("UPDATE %1 SET nom = ? WHERE id = ?").arg(t.table));
    maj.bind(1, nom);
    maj.bind(2, id);
    maj.executer();
    tr.valider();
    return ancien;
}

void SupprimerEntree(ModBD &bd, GenreEntree g, std::int64_t id) {
    const Table &t = table(g);
    Base &base = bd.base();
    EcritureBD tr(base);
    const QString nom = NomEntree(bd, g, id);
    // Counted inside the write: no transaction can be attached to the entry between this count and
    // the DELETE.
    const Usage u = UsageEntree(bd, g, Valeur(id));
    if (u.utilisee()) throw Refus(phraseUtilisee(g, nom, id, u));
    // Only after the usage check has passed, and in the same write as the DELETE, so that a later
    // account given this id does not start out excluded from the budget.
    if (g == GenreEntree::Compte) OublierCompteDuBudget(base, id);
    Instruction del(base, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(t.table));
    del.bind(1, id);
    del.executer();
    tr.valider();
}

std::vector<std::int64_t> ClesDeplacees(ModBD &bd, const Deplacement &d) {
    // Same condition as the UPDATE in deplacer: these are the transactions that the move will
    // change. To be called before it, since afterwards they carry the new id and can no longer be
    // told from those already there. The destination plays no part.
    Instruction i(bd.base(), QStringLiteral("SELECT IndexTransaction FROM Transactions WHERE %1 IS ? "
                                            "ORDER BY IndexTransaction")
                                 .arg(table(d.genre).colonne));
    i.bind(1, d.de);
    std::vector<std::int64_t> cles;
    while (i.step()) cles.push_back(i.entier(0));
    return cles;
}

std::int64_t SupprimerEnDeplacant(ModBD &bd, GenreEntree g, std::int64_t id, std::optional<std::int64_t> vers,
                                  FusionBudgets fusion) {
    const Table &t = table(g);
    // A category may go without a destination, its transactions then having none; an account may
    // not.
    if (!vers && g == GenreEntree::Compte)
        throw Refus(QStringLiteral("Les transactions d'un compte supprimé doivent aller dans un autre compte."));
    // Moving to itself would change nothing, and the DELETE would then leave the transactions
    // naming an entry that is gone.
    if (vers && *vers == id)
        throw Refus(QStringLiteral("%1 ne peut pas recevoir ses propres transactions : choisissez-en un%2 autre.")
                             .arg(majuscule(t.le), t.feminin ? QStringLiteral("e") : QString()));
    Base &base = bd.base();
    EcritureBD tr(base);
    NomEntree(bd, g, id);
    if (vers) exigerExiste(bd, g, *vers);
    // The move precedes the DELETE, so that nothing that was moved still names the deleted id.
    const std::int64_t n = deplacer(bd, {g, Valeur(id), vers}, fusion);
    if (g == GenreEntree::Compte) OublierCompteDuBudget(base, id);
    Instruction del(base, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(t.table));
    del.bind(1, id);
    del.executer();
    tr.valider();
    return n;
}

std::int64_t RattacherTransactions(ModBD &bd, const Valeur &ancien, std::int64_t nouveau) {
    Base &base = bd.base();
    EcritureBD tr(base);
    // Null designates the transactions without an account, so there is no account to look for. Any
    // other value must match no existing account, otherwise this would merge two accounts while
    // leaving the emptied one in place.
    if (!ancien.estNull()) {
        Instruction existe(base, QStringLiteral("SELECT id, nom FROM Compte WHERE id = ?"));
        existe.bind(1, ancien);
        if (existe.step())
            throw Refus(QStringLiteral("Le compte %1 « %2 » existe : seules les transactions d'un compte absent "
                                            "se rattachent (pour réunir deux comptes, supprimez l'un en déplaçant ses "
                                            "transactions).")
                                 .arg(existe.entier(0))
                                 .arg(existe.colonne(1).versTexte()));
    }
    exigerExiste(bd, GenreEntree::Compte, nouveau);
    const std::int64_t n = deplacer(bd, {GenreEntree::Compte, ancien, nouveau});
    // Known only after the move has been tried. The exception leaves before valider(), so whatever
    // deplacer changed in the annex tables is not confirmed either.
    if (n == 0)
        throw Refus(ancien.estNull()
                             ? QStringLiteral("Aucune transaction n'est sans compte.")
                             : QStringLiteral("Aucune transaction n'a le compte %1.").arg(ancien.versTexte()));
    tr.valider();
    return n;
}

// ---------------------------------------------------------------- lectures

std::vector<ResumeCompte> LireResumeComptes(ModBD &bd) {
    Base &base = bd.base();
    // The account list and the sums come from several queries; a single read surrounds them so
    // that they describe the same state of the file.
    LectureBD lecture(base);
    const std::vector<Entree> comptes = bd.LireComptes();
    // One group per distinct idCompte found in the transactions, including Null and ids without an
    // account. An empty solde means the sum does not fit, which is different from a zero balance.
    struct Groupe {
        Valeur id;
        std::int64_t n = 0;
        std::optional<std::int64_t> solde;
        bool existe = false;
    };
    std::vector<Groupe> groupes;
    // %1 receives either the sum or NULL: the columns keep their positions, and both attempts read
    // them the same way.
    const QString groupement = QStringLiteral(
        "SELECT idCompte, COUNT(*), %1, EXISTS (SELECT 1 FROM Compte WHERE Compte.id = Transactions.idCompte) "
        "FROM Transactions GROUP BY idCompte");
    try {
        Instruction i(base, groupement.arg(QStringLiteral("SUM(MontantSigne(TypeTransaction, MontantTransaction))")));
        while (i.step()) {
            Groupe gr{i.colonne(0), i.entier(1), std::nullopt, i.entier(3) != 0};
            // SUM gives Null when it had no non-Null value to add: the balance is then 0, not
            // unknown.
            gr.solde = i.estNull(2) ? 0 : i.entier(2);
            groupes.push_back(std::move(gr));
        }
    } catch (const ErreurBD &e) {
        // SUM refuse de dépasser 64 bits : chaque compte est alors sommé à part, et seul celui
        // qui dépasse reste sans solde.
        if ((e.code() & 0xff) != SQLITE_ERROR) throw;
        // Groups read before the overflow are already in the list; without this they would appear
        // twice after the second query.
        groupes.clear();
        Instruction i(base, groupement.arg(QStringLiteral("NULL")));
        while (i.step()) groupes.push_back({i.colonne(0), i.entier(1), std::nullopt, i.entier(3) != 0});
        for (Groupe &gr : groupes) {
            // IS finds the group of transactions without an account as well, whose id is Null.
            Instruction s(base, QStringLiteral("SELECT SUM(MontantSigne(TypeTransaction, MontantTransaction)) "
                                               "FROM Transactions WHERE idCompte IS ?"));
            s.bind(1, gr.id);
            try {
                s.step();
                gr.solde = s.estNull(0) ? 0 : s.entier(0);
            } catch (const ErreurBD &echec) {
                if ((echec.code() & 0xff) != SQLITE_ERROR) throw;  // seul le dépassement laisse sans solde
                gr.solde.reset();
            }
        }
    }
    // Holds pointers into groupes, which must not grow from here on. An id stored as a real is
    // brought back to an integer, so that 3.0 joins account 3.
    std::map<std::int64_t, const Groupe *> parId;
    for (const Groupe &gr : groupes)
        if (gr.existe && (gr.id.estEntier() || gr.id.estReel())) parId[static_cast<std::int64_t>(gr.id.versDouble())] = &gr;
    std::vector<ResumeCompte> resume;
    for (const Entree &c : comptes) {
        // An account without transactions keeps these zeros: it has a balance of 0, not an absent
        // one.
        ResumeCompte r{Valeur(static_cast<std::int64_t>(c.id)), c.nom, false, 0, 0};
        if (const auto it = parId.find(c.id); it != parId.end()) {
            r.nbTransactions = it->second->n;
            r.solde = it->second->solde;
        }
        resume.push_back(std::move(r));
    }
    // After the known accounts come the ids that match none. Null is among them, since EXISTS
    // finds no account equal to Null.
    for (const Groupe &gr : groupes)
        if (!gr.existe) resume.push_back({gr.id, NomCompteAbsent(gr.id), true, gr.n, gr.solde});
    lecture.finir();
    return resume;
}

std::vector<ResumeCategorie> LireResumeCategories(ModBD &bd) {
    Base &base = bd.base();
    LectureBD lecture(base);
    const std::vector<Entree> categories = bd.LireCategories();
    // Sans index sur idCategorie, un GROUP BY trierait toutes les lignes : elles sont comptées
    // ici, en une seule lecture (trois fois moins de temps sur un million de lignes).
    std::map<std::int64_t, std::int64_t> nb;
    Instruction i(base, QStringLiteral("SELECT idCategorie FROM Transactions WHERE idCategorie IS NOT NULL"));
    while (i.step()) ++nb[i.entier(0)];
    std::vector<ResumeCategorie> resume;
    // The list follows the categories table: one without transactions gets 0, and an id counted
    // above that matches no category does not appear.
    for (const Entree &c : categories) {
        const auto it = nb.find(c.id);
        resume.push_back({c.id, c.nom, it == nb.end() ? 0 : it->second});
    }
    lecture.finir();
    return resume;
}

std::vector<int> TransactionsSansDateValide(ModBD &bd) {
    Base &base = bd.base();
    LectureBD lecture(base);
    // Chaque date distincte une fois (l'index des dates les donne dans l'ordre, sans lire la
    // table), jugée par DateValide, la règle même de OK ; puis les lignes des dates refusées.
    // COLLATE BINARY : deux textes différents ne sont jamais réunis, quelle que soit la
    // collation de la colonne (RTRIM réunirait « 2024-01-01 » et le même suivi d'un blanc).
    // Une date refusée est retrouvée par une de ses lignes, jamais relue puis reliée : un blob
    // ou un texte en UTF-8 invalide reste ainsi exactement ce qu'il est dans le fichier.
    std::vector<std::int64_t> representants;
    // MIN picks one transaction to stand for each date; its key is all that the second query
    // needs.
    Instruction distinctes(base, QStringLiteral("SELECT DateTransaction, MIN(IndexTransaction) FROM Transactions "
                                                "GROUP BY DateTransaction COLLATE BINARY"));
    while (distinctes.step()) {
        const Valeur date = distinctes.colonne(0);
        // Null, a number or a blob is refused without going through DateValide, which judges texts
        // only.
        if (date.estTexte() && DateValide(date.versTexte())) continue;
        representants.push_back(distinctes.entier(1));
    }
    std::vector<int> cles;
    // IS also finds the rows with a Null date, which = would miss. The statement is prepared once,
    // then reset and bound again for each representative.
    Instruction lignes(base, QStringLiteral("SELECT IndexTransaction FROM Transactions WHERE DateTransaction IS "
                                            "(SELECT DateTransaction FROM Transactions WHERE IndexTransaction = ?1) "
                                            "COLLATE BINARY"));
    for (const std::int64_t r : representants) {
        lignes.reinitialiser();
        lignes.bind(1, r);
        while (lignes.step()) {
            const std::int64_t cle = lignes.entier(0);
            // The result holds int keys: one that does not fit is left out rather than truncated
            // into the key of another transaction.
            if (cle < std::numeric_limits<int>::min() || cle > std::numeric_limits<int>::max()) continue;
            cles.push_back(static_cast<int>(cle));
        }
    }
    lecture.finir();
    // The keys arrive grouped by date; sorting puts them in increasing order, which unique also
    // needs, as it only removes neighbouring duplicates.
    std::sort(cles.begin(), cles.end());
    cles.erase(std::unique(cles.begin(), cles.end()), cles.end());
    return cles;
}

}  // namespace kesmar

// SPDX-License-Identifier: GPL-3.0-or-later
#include "virements.h"

#include "derives.h"
#include "periodiques.h"
#include "rapprochement.h"
#include "tablesAnnexes.h"

#include <sqlite3.h>

#include <QDate>

#include <algorithm>

namespace kesmar {

// Treats a withdrawal and a deposit in Transactions as one movement between two accounts, tied by
// a row of kesmar_virements that holds both keys. Readers go from that row to the two transactions
// through lireLigne, so a link whose transactions have vanished or changed can still be seen.
// PropositionsDeLien finds candidates for LierVirement, and the lists built by LiensRompus and
// VirementsPeriodiquesRompus are what DelierLiens and RetirerVirementsPeriodiques remove. The
// functions that create, link, edit or delete a transfer open an EcritureBD first, check the rows
// inside it, and call valider last.
const QString kRefusTypeVirement = QStringLiteral("Un virement est un retrait et un dépôt ; déliez-le d'abord.");

namespace {

// Une ligne de Transactions lue telle quelle.
struct Ligne {
    // Stays false when no row has the key; the three values below then hold nothing read from the
    // base, so callers test this first.
    bool existe = false;
    Valeur type, montant, idCompte;
};

// Values are kept as Valeur, not converted, because the columns may hold Null or an unexpected
// type, which the comparisons below must be able to tell apart.
Ligne lireLigne(Base &base, std::int64_t index) {
    Instruction i(base, QStringLiteral("SELECT TypeTransaction, MontantTransaction, idCompte FROM Transactions "
                                       "WHERE IndexTransaction = ?"));
    i.bind(1, index);
    Ligne l;
    if (!i.step()) return l;
    l.existe = true;
    l.type = i.colonne(0);
    l.montant = i.colonne(1);
    l.idCompte = i.colonne(2);
    return l;
}

// The type is tested before the text is read, so a Null or a number matches neither kRetrait nor
// kDepot.
bool estDuType(const Valeur &type, const QString &attendu) { return type.estTexte() && type.versTexte() == attendu; }

// Deux montants égaux au dix-millième (arrondis comme « Total restant ») ; un montant Null ou
// qui n'est pas un nombre n'est égal à rien.
bool memesMontants(const Valeur &a, const Valeur &b) {
    // Gives no value for Null, for text and for a number that VersMonnaie declares invalid.
    // Otherwise the result is a whole number of ten-thousandths, so 12.5 becomes 125000 and two
    // amounts are compared as integers, not as doubles.
    const auto enMonnaie = [](const Valeur &v) -> std::optional<std::int64_t> {
        if (!v.estEntier() && !v.estReel()) return std::nullopt;
        const Monnaie m = VersMonnaie(v.versDouble());
        if (!m.valide) return std::nullopt;
        return m.dixMilliemes;
    };
    const auto ma = enMonnaie(a), mb = enMonnaie(b);
    // Both sides must have produced an amount: without the first two tests, two Null amounts would
    // compare equal as empty optionals.
    return ma && mb && *ma == *mb;
}

// Même compte, tel que les lignes le portent (Null compris, comme « IS »).
bool memeCompte(const Valeur &a, const Valeur &b) {
    // Two rows without an account count as being in the same account, so LierVirement refuses to
    // link them; one Null against a real account counts as different.
    if (a.estNull() || b.estNull()) return a.estNull() && b.estNull();
    // Numbers are compared as doubles so that an account stored as 3 matches one stored as 3.0.
    // Any other mix falls through to a comparison as text.
    if ((a.estEntier() || a.estReel()) && (b.estEntier() || b.estReel())) return a.versDouble() == b.versDouble();
    return a.versTexte() == b.versTexte();
}

// An id that is Null or has no row in Compte still yields a label, from NomCompteAbsent, so lists
// can show a side whose account is gone.
QString nomCompte(Base &base, const Valeur &id) {
    if (!id.estNull()) {
        Instruction i(base, QStringLiteral("SELECT nom FROM Compte WHERE id = ?"));
        i.bind(1, id);
        if (i.step()) return i.colonne(0).versTexte();
    }
    return NomCompteAbsent(id);
}

// False for an absent table and also for one with other columns: callers then act as if there were
// no links, whereas TableAnnexeLisible would throw Refus in the second case.
bool tablePresente(Base &base) { return EtatTableAnnexe(base, TableVirements()) == EtatAnnexe::Conforme; }

// Dans une écriture ouverte : la ligne, ses lignes annexes (le lien compris) et la marque de son
// rapprochement.
void supprimerLigne(Base &base, std::int64_t index) {
    // Must run inside the caller's write, so that the transaction and its annex rows go together.
    Instruction del(base, QStringLiteral("DELETE FROM Transactions WHERE IndexTransaction = ?"));
    del.bind(1, index);
    del.executer();
    SupprimerLignesAnnexes(base, index);
}

// Category 0 is written as NULL; every other value, Null included, is bound as it stands. Without
// this the second half of an edited transfer would store a 0 that names a category.
void lierCategorie(Instruction &i, int index, const Valeur &idCategorie) {
    if (idCategorie.estEntier() && idCategorie.versEntier() == 0) i.bindNull(index);
    else i.bind(index, idCategorie);
}

}  // namespace


// Works from either side of a link: with a row holding withdrawal 12 and deposit 15, asking for 15
// gives 12 with ceciEstLeRetrait false, and asking for 12 gives 15 with it true. An empty result
// means that no link was found; a result whose existe is false means that the link is there but
// the other transaction is gone.
std::optional<AutreMoitie> AutreMoitieDe(ModBD &bd, std::int64_t indexTransaction) {
    Base &base = bd.base();
    if (!tablePresente(base)) return std::nullopt;
    // ?1 is one parameter used twice, so a single bind covers both columns. The order makes the
    // choice stable if a key appears as a withdrawal in one row and as a deposit in another, which
    // the table's constraints do not prevent.
    Instruction i(base, QStringLiteral("SELECT IndexRetrait, IndexDepot FROM kesmar_virements "
                                       "WHERE IndexRetrait = ?1 OR IndexDepot = ?1 ORDER BY IndexRetrait LIMIT 1"));
    i.bind(1, indexTransaction);
    if (!i.step()) return std::nullopt;
    AutreMoitie a;
    a.ceciEstLeRetrait = i.entier(0) == indexTransaction;
    a.indexTransaction = a.ceciEstLeRetrait ? i.entier(1) : i.entier(0);
    const Ligne autre = lireLigne(base, a.indexTransaction);
    a.existe = autre.existe;
    a.idCompte = autre.idCompte;
    a.nomCompte = nomCompte(base, autre.idCompte);
    return a;
}

// An absent table gives an empty list, but a table with foreign columns throws Refus, unlike
// AutreMoitieDe, which finds nothing in both cases.
std::vector<VirementLu> LireVirements(ModBD &bd) {
    Base &base = bd.base();
    std::vector<VirementLu> liste;
    if (!TableAnnexeLisible(base, TableVirements())) return liste;
    {
        // The LEFT JOIN keeps links whose withdrawal no longer exists; their date, amount and
        // details are then Null. These three come from the withdrawal only, so a deposit that
        // differs shows up in LiensRompus, not here.
        Instruction i(base, QStringLiteral("SELECT v.IndexRetrait, v.IndexDepot, r.DateTransaction, r.MontantTransaction, "
                                           "r.DetailsTransaction FROM kesmar_virements v "
                                           "LEFT JOIN Transactions r ON r.IndexTransaction = v.IndexRetrait "
                                           "ORDER BY v.IndexRetrait"));
        while (i.step()) {
            VirementLu v;
            v.indexRetrait = i.entier(0);
            v.indexDepot = i.entier(1);
            v.date = i.colonne(2);
            v.montant = i.colonne(3);
            v.details = i.colonne(4);
            liste.push_back(std::move(v));
        }
    }
    // Les comptes de chaque côté, absents compris.
    for (VirementLu &v : liste) {
        // Separates a missing transaction from a missing account: the first gets the fixed label,
        // the second goes through nomCompte.
        const Ligne r = lireLigne(base, v.indexRetrait), d = lireLigne(base, v.indexDepot);
        v.compteRetrait = r.existe ? nomCompte(base, r.idCompte) : QStringLiteral("(transaction absente)");
        v.compteDepot = d.existe ? nomCompte(base, d.idCompte) : QStringLiteral("(transaction absente)");
    }
    return liste;
}

// Only reads; the result can be handed to DelierLiens. One link may collect several reasons, which
// are joined into a single text.
std::vector<LienRompu> LiensRompus(Base &base) {
    std::vector<LienRompu> rompus;
    if (!tablePresente(base)) return rompus;
    std::vector<ClesVirement> liens;
    {
        Instruction i(base, QStringLiteral("SELECT IndexRetrait, IndexDepot FROM kesmar_virements ORDER BY IndexRetrait"));
        while (i.step()) liens.push_back({i.entier(0), i.entier(1)});
    }
    for (const ClesVirement &l : liens) {
        // Type is checked for each row that exists, and amounts and accounts only when both do. A
        // link whose deposit was deleted therefore reports that alone, unless its withdrawal also
        // has the wrong type.
        const Ligne r = lireLigne(base, l.indexRetrait), d = lireLigne(base, l.indexDepot);
        QStringList raisons;
        if (!r.existe) raisons << QStringLiteral("le retrait n'existe plus");
        if (!d.existe) raisons << QStringLiteral("le dépôt n'existe plus");
        if (r.existe && !estDuType(r.type, kRetrait)) raisons << QStringLiteral("le retrait n'est pas un « Retrait »");
        if (d.existe && !estDuType(d.type, kDepot)) raisons << QStringLiteral("le dépôt n'est pas un « Dépôt »");
        if (r.existe && d.existe && !memesMontants(r.montant, d.montant)) raisons << QStringLiteral("les montants diffèrent");
        if (r.existe && d.existe && memeCompte(r.idCompte, d.idCompte))
            raisons << QStringLiteral("les deux lignes sont dans le même compte");
        if (!raisons.isEmpty()) rompus.push_back({l.indexRetrait, l.indexDepot, raisons.join(QStringLiteral(", "))});
    }
    return rompus;
}

// Removes the links only; the transactions themselves stay. The early return on an empty list
// matters, because preparing the DELETE fails when kesmar_virements does not exist, and
// LiensRompus returns an empty list in that case.
void DelierLiens(Base &base, const std::vector<LienRompu> &liens) {
    if (liens.empty()) return;
    TransactionBD tr(base);
    // Both keys must match, so a link that has been remade with another partner since the list was
    // read is left in place.
    Instruction del(base, QStringLiteral("DELETE FROM kesmar_virements WHERE IndexRetrait = ? AND IndexDepot = ?"));
    for (const LienRompu &l : liens) {
        // SQLite does not accept new values on a statement that has been run and not reset, hence
        // the reset before each pair of keys.
        del.reinitialiser();
        del.bind(1, l.indexRetrait);
        del.bind(2, l.indexDepot);
        del.executer();
    }
    tr.valider();
}

// Looks for the opposite half of a transaction described by its values, which need not be stored
// yet. SQL narrows by type, account and date; the amount, the real validity of the date and
// existing links are then checked in code. The amount arrives already in ten-thousandths.
std::vector<PropositionLien> PropositionsPour(Base &base, const Valeur &idCompte, const QString &date,
                                              const QString &type, std::int64_t dixMilliemes) {
    std::vector<PropositionLien> propositions;
    const QDate jour = DateValide(date) ? QDate::fromString(date, QStringLiteral("yyyy-MM-dd")) : QDate();
    // An invalid date or a type other than the two halves of a transfer gives an empty list, not a
    // Refus; PropositionsDeLien does its own refusing before it calls.
    if (!jour.isValid() || (type != kRetrait && type != kDepot)) return propositions;
    const bool table = tablePresente(base);
    {
        // Les dates AAAA-MM-JJ se comparent en texte : l'intervalle prend l'index des dates.
        Instruction i(base, QStringLiteral("SELECT IndexTransaction, DateTransaction, DetailsTransaction, "
                                           "MontantTransaction, idCompte FROM Transactions WHERE TypeTransaction = ?1 "
                                           "AND idCompte IS NOT ?2 AND DateTransaction >= ?3 AND DateTransaction <= ?4"));
        // The opposite type is sought: a withdrawal looks for deposits, and the reverse.
        i.bind(1, type == kRetrait ? kDepot : kRetrait);
        i.bind(2, idCompte);
        // Both bounds are included. If kJoursLien were 5, a transaction of the 10th would be
        // compared with those from the 5th to the 15th of the month.
        i.bind(3, jour.addDays(-kJoursLien).toString(QStringLiteral("yyyy-MM-dd")));
        i.bind(4, jour.addDays(kJoursLien).toString(QStringLiteral("yyyy-MM-dd")));
        while (i.step()) {
            const Valeur d = i.colonne(1), montant = i.colonne(3);
            // A text can fall between the bounds without being a valid date, so it is checked
            // again here. IS NOT also lets through rows without an account when idCompte is set;
            // they are dropped, since a transfer needs a known account on each side.
            if (!d.estTexte() || !DateValide(d.versTexte()) || i.colonne(4).estNull()) continue;
            if (!montant.estEntier() && !montant.estReel()) continue;
            const Monnaie m = VersMonnaie(montant.versDouble());
            // Compared in ten-thousandths, by the same rule as memesMontants, so that a proposal
            // passes the amount check of LierVirement.
            if (!m.valide || m.dixMilliemes != dixMilliemes) continue;
            PropositionLien p;
            p.indexTransaction = i.entier(0);
            p.date = d;
            p.details = i.colonne(2);
            p.montant = montant;
            p.nomCompte = nomCompte(base, i.colonne(4));
            p.jours = static_cast<int>(std::abs(jour.daysTo(QDate::fromString(d.versTexte(), QStringLiteral("yyyy-MM-dd")))));
            if (p.jours <= kJoursLien) propositions.push_back(std::move(p));
        }
    }
    if (table) {
        // Drops candidates that already belong to a link, on either side. This is prepared only
        // when the table is there, as the statement names it.
        Instruction lie(base, QStringLiteral("SELECT 1 FROM kesmar_virements WHERE IndexRetrait = ?1 OR IndexDepot = ?1"));
        std::erase_if(propositions, [&](const PropositionLien &p) {
            lie.reinitialiser();
            lie.bind(1, p.indexTransaction);
            const bool oui = lie.step();
            // Resetting again after the single step ends the read at once instead of leaving it
            // open on the row found.
            lie.reinitialiser();
            return oui;
        });
    }
    // The nearest date comes first, and equal distances are settled by key, so the order does not
    // depend on how SQLite returned the rows.
    std::sort(propositions.begin(), propositions.end(), [](const PropositionLien &a, const PropositionLien &b) {
        return a.jours != b.jours ? a.jours < b.jours : a.indexTransaction < b.indexTransaction;
    });
    return propositions;
}

// Refuses when the transaction cannot be half of a transfer: unknown key, wrong type, unusable
// date or existing link. An amount that cannot be compared gives an empty list instead, like a
// search that finds nothing.
std::vector<PropositionLien> PropositionsDeLien(ModBD &bd, std::int64_t indexTransaction) {
    Base &base = bd.base();
    Instruction moi(base, QStringLiteral("SELECT TypeTransaction, MontantTransaction, idCompte, DateTransaction "
                                         "FROM Transactions WHERE IndexTransaction = ?"));
    moi.bind(1, indexTransaction);
    if (!moi.step()) throw Refus(QStringLiteral("Aucune transaction n'a la clé %1.").arg(indexTransaction));
    const Valeur type = moi.colonne(0), montant = moi.colonne(1), idCompte = moi.colonne(2), date = moi.colonne(3);
    if (!estDuType(type, kRetrait) && !estDuType(type, kDepot))
        throw Refus(QStringLiteral("Seul un retrait ou un dépôt peut faire partie d'un virement."));
    if (!date.estTexte() || !DateValide(date.versTexte()))
        throw Refus(QStringLiteral("La date de cette transaction n'est pas une date AAAA-MM-JJ : aucune autre ne "
                                        "peut lui être proposée."));
    if (const auto autre = AutreMoitieDe(bd, indexTransaction))
        throw Refus(QStringLiteral("La transaction %1 fait déjà partie d'un virement (avec la transaction %2).")
                             .arg(indexTransaction)
                             .arg(autre->indexTransaction));
    if (!montant.estEntier() && !montant.estReel()) return {};
    const Monnaie m = VersMonnaie(montant.versDouble());
    if (!m.valide) return {};
    return PropositionsPour(base, idCompte, date.versTexte(), type.versTexte(), m.dixMilliemes);
}

// A periodic transfer is broken when its operation is gone or when its receiving account is no
// longer in Compte. The boolean in each result is true in the first case, and false when only the
// account is missing.
std::vector<VirementPeriodiqueRompu> VirementsPeriodiquesRompus(Base &base) {
    std::vector<VirementPeriodiqueRompu> rompus;
    if (!TableAnnexeLisible(base, TablePeriodiquesVirement())) return rompus;
    // SQLite cannot prepare a query that names a missing table. When kesmar_periodiques is absent
    // or foreign, the constant 0 takes the place of the subquery, and every periodic transfer is
    // then reported as having lost its operation.
    const bool operations = EtatTableAnnexe(base, TablePeriodiques()) == EtatAnnexe::Conforme;
    Instruction i(base, QStringLiteral("SELECT v.idPeriodique, %1, EXISTS (SELECT 1 FROM Compte c WHERE c.id = v.idCompteVers) "
                                       "FROM kesmar_periodiques_virement v ORDER BY v.idPeriodique")
                            .arg(operations ? QStringLiteral("EXISTS (SELECT 1 FROM kesmar_periodiques p "
                                                             "WHERE p.idPeriodique = v.idPeriodique)")
                                            : QStringLiteral("0")));
    while (i.step())
        if (i.entier(1) == 0 || i.entier(2) == 0) rompus.push_back({i.entier(0), i.entier(1) == 0});
    return rompus;
}

// Deletes only the row that names the receiving account; an operation that still exists keeps its
// own row in kesmar_periodiques and is no longer marked as a transfer.
void RetirerVirementsPeriodiques(Base &base, const std::vector<VirementPeriodiqueRompu> &rompus) {
    if (rompus.empty()) return;
    TransactionBD tr(base);
    Instruction del(base, QStringLiteral("DELETE FROM kesmar_periodiques_virement WHERE idPeriodique = ?"));
    for (const VirementPeriodiqueRompu &r : rompus) {
        del.reinitialiser();
        del.bind(1, r.idPeriodique);
        del.executer();
    }
    tr.valider();
}

// ---------------------------------------------------------------- écritures

ClesVirement AjouterVirement(ModBD &bd, const QString &dateTexte, const QString &details, double montant,
                             int idCompteRetrait, int idCompteDepot, int idCategorie) {
    if (idCompteRetrait == idCompteDepot)
        throw Refus(QStringLiteral("Un virement va d'un compte à un autre : choisissez un autre compte que celui "
                                        "du retrait."));
    Base &base = bd.base();
    EcritureBD tr(base);
    NomEntree(bd, GenreEntree::Compte, idCompteRetrait);
    NomEntree(bd, GenreEntree::Compte, idCompteDepot);
    // Done before the two transactions are added, so a table with foreign columns stops the work
    // with a Refus before anything is inserted.
    AssurerTableAnnexe(base, TableVirements());
    ClesVirement cles;
    bd.AjouterTransaction(dateTexte, details, kRetrait, montant, idCompteRetrait, idCategorie);
    // Read straight after its own insertion: the next AjouterTransaction would replace the last
    // key, and the link would name the deposit twice.
    cles.indexRetrait = base.dernierId();
    bd.AjouterTransaction(dateTexte, details, kDepot, montant, idCompteDepot, idCategorie);
    cles.indexDepot = base.dernierId();
    Instruction lien(base, QStringLiteral("INSERT INTO kesmar_virements (IndexRetrait, IndexDepot) VALUES (?, ?)"));
    lien.bind(1, cles.indexRetrait);
    lien.bind(2, cles.indexDepot);
    lien.executer();
    tr.valider();
    return cles;
}

// Ties two transactions that are already stored and changes neither of them. Every condition is
// checked inside the write, so what was read still holds when the link is inserted, and they are
// the same conditions that LiensRompus tests later.
void LierVirement(ModBD &bd, std::int64_t indexRetrait, std::int64_t indexDepot) {
    if (indexRetrait == indexDepot)
        throw Refus(QStringLiteral("Un virement lie deux transactions différentes."));
    Base &base = bd.base();
    EcritureBD tr(base);
    const Ligne r = lireLigne(base, indexRetrait), d = lireLigne(base, indexDepot);
    // Existence comes first for both keys: the checks that follow read the type, account and
    // amount of each row.
    for (const auto &[ligne, cle] : {std::pair{&r, indexRetrait}, std::pair{&d, indexDepot}})
        if (!ligne->existe) throw Refus(QStringLiteral("Aucune transaction n'a la clé %1.").arg(cle));
    if (!estDuType(r.type, kRetrait))
        throw Refus(QStringLiteral("La transaction %1 n'est pas un retrait : un virement part d'un retrait.")
                             .arg(indexRetrait));
    if (!estDuType(d.type, kDepot))
        throw Refus(QStringLiteral("La transaction %1 n'est pas un dépôt : un virement arrive sur un dépôt.")
                             .arg(indexDepot));
    if (memeCompte(r.idCompte, d.idCompte))
        throw Refus(QStringLiteral("Les deux transactions sont dans le même compte : un virement va d'un compte à "
                                        "un autre."));
    if (!memesMontants(r.montant, d.montant))
        throw Refus(QStringLiteral("Les montants des transactions %1 et %2 diffèrent : un virement est un retrait "
                                        "et un dépôt du même montant.")
                             .arg(indexRetrait)
                             .arg(indexDepot));
    // The primary key and the UNIQUE constraint each watch one column only. This check looks for
    // each key in both columns, so a transaction cannot join a second transfer from the other
    // side, and it can name the current partner in the refusal.
    for (const std::int64_t cle : {indexRetrait, indexDepot})
        if (const auto autre = AutreMoitieDe(bd, cle))
            throw Refus(QStringLiteral("La transaction %1 fait déjà partie d'un virement (avec la transaction %2).")
                                 .arg(cle)
                                 .arg(autre->indexTransaction));
    AssurerTableAnnexe(base, TableVirements());
    Instruction lien(base, QStringLiteral("INSERT INTO kesmar_virements (IndexRetrait, IndexDepot) VALUES (?, ?)"));
    lien.bind(1, indexRetrait);
    lien.bind(2, indexDepot);
    lien.executer();
    tr.valider();
}

// Both transactions stay as they are; only the link goes. The key returned is that of the other
// half, even if that transaction no longer exists.
std::int64_t DelierVirement(ModBD &bd, std::int64_t indexTransaction) {
    Base &base = bd.base();
    EcritureBD tr(base);
    // Read before the DELETE, since the link is the only place where the other key is recorded.
    const auto autre = AutreMoitieDe(bd, indexTransaction);
    if (!autre)
        throw Refus(QStringLiteral("La transaction %1 ne fait partie d'aucun virement.").arg(indexTransaction));
    Instruction del(base, QStringLiteral("DELETE FROM kesmar_virements WHERE IndexRetrait = ?1 OR IndexDepot = ?1"));
    del.bind(1, indexTransaction);
    del.executer();
    tr.valider();
    return autre->indexTransaction;
}

// Also serves a transaction with no link, which is then updated alone. For a linked one, the date,
// details, amount and category are copied to the other half, which keeps the two amounts equal.
void MettreAJourVirement(ModBD &bd, std::int64_t indexTransaction, const QString &dateTexte, const QString &details,
                         const Valeur &typeTransaction, double montant, int idCompte, const Valeur &idCategorie) {
    Base &base = bd.base();
    EcritureBD tr(base);
    const auto autre = AutreMoitieDe(bd, indexTransaction);
    std::vector<std::int64_t> touchees{indexTransaction};
    if (autre) {
        // The edited row must keep its role: the withdrawal of a link stays a withdrawal and the
        // deposit a deposit, even when the other transaction is gone. Changing the type requires
        // DelierVirement first.
        if (!estDuType(typeTransaction, autre->ceciEstLeRetrait ? kRetrait : kDepot)) throw Refus(kRefusTypeVirement);
        // Compares the new account with the one on the other side. With a withdrawal in account 3
        // and a deposit in account 5, moving the withdrawal to 5 is refused and moving it to 4 is
        // accepted.
        if (autre->existe && memeCompte(autre->idCompte, Valeur(static_cast<std::int64_t>(idCompte))))
            throw Refus(QStringLiteral("L'autre côté du virement est déjà dans le compte « %1 » : un virement va "
                                            "d'un compte à un autre.")
                                 .arg(autre->nomCompte));
    }
    bd.MettreAJourTransaction(static_cast<int>(indexTransaction), dateTexte, details, typeTransaction, montant, idCompte,
                              idCategorie);
    if (autre && autre->existe) {
        // L'autre côté suit : tout sauf son compte et son type.
        Instruction maj(base, QStringLiteral("UPDATE Transactions SET DateTransaction = ?, DetailsTransaction = ?, "
                                             "MontantTransaction = ?, idCategorie = ? WHERE IndexTransaction = ?"));
        maj.bind(1, dateTexte);
        maj.bind(2, details);
        maj.bind(3, montant);
        lierCategorie(maj, 4, idCategorie);
        maj.bind(5, autre->indexTransaction);
        maj.executer();
        touchees.push_back(autre->indexTransaction);
    }
    // Covers each transaction changed here, so a reconciliation that contains only the other half
    // is marked too.
    MarquerRapprochementsModifies(base, touchees);
    tr.valider();
}

// With lesDeux false, only the given transaction is deleted and the other one remains as an
// ordinary transaction. With lesDeux true, the other half joins the list only if it still exists.
void SupprimerVirement(ModBD &bd, std::int64_t indexTransaction, bool lesDeux) {
    Base &base = bd.base();
    EcritureBD tr(base);
    std::vector<std::int64_t> cles{indexTransaction};
    if (lesDeux)
        if (const auto autre = AutreMoitieDe(bd, indexTransaction); autre && autre->existe)
            cles.push_back(autre->indexTransaction);
    // La marque d'abord : après la suppression, la coche qui la porte est partie.
    MarquerRapprochementsModifies(base, cles);
    for (const std::int64_t cle : cles) supprimerLigne(base, cle);
    tr.valider();
}

}  // namespace kesmar

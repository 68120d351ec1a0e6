// SPDX-License-Identifier: GPL-3.0-or-later
#include "releves.h"

#include "rapprochement.h"
#include "regles.h"
#include "sqlite.h"
#include "tablesAnnexes.h"

#include <sqlite3.h>

#include <set>
#include <unordered_map>

namespace kesmar {

namespace {

const TableAnnexe &tableIds() { return TableAnnexeNommee(QStringLiteral("kesmar_releve")); }
const TableAnnexe &tableComptes() { return TableAnnexeNommee(QStringLiteral("kesmar_releve_compte")); }
const TableAnnexe &tableCsv() { return TableAnnexeNommee(QStringLiteral("kesmar_releve_csv")); }

// Dix-millièmes → centimes, à égalité vers le pair (comme « Total restant »).
std::int64_t centimes(std::int64_t dix) {
    std::int64_t q = dix / 100, r = dix % 100;
    if (r < 0) {
        r += 100;
        --q;
    }
    if (r > 50 || (r == 50 && (q % 2 != 0))) ++q;
    return q;
}

QString cle(const QString &date, const QString &type, std::int64_t cts) {
    return date + u'|' + type + u'|' + QString::number(cts);
}

struct Candidat {
    std::int64_t index = 0;
    QString details;
    bool aIdBanque = false;
    bool pris = false;
};

std::vector<ApercuOperation> comparer(Base &base, int idCompte, const std::vector<OperationReleve> &ops) {
    std::vector<ApercuOperation> r(ops.size());
    const bool annexe = TableAnnexeLisible(base, tableIds());
    std::set<std::int64_t> prises;  // transactions déjà reconnues par leur FITID
    std::unordered_map<QString, std::size_t> idsDuFichier;
    std::optional<Instruction> parId;
    if (annexe)
        parId.emplace(base, QStringLiteral("SELECT t.IndexTransaction, t.DateTransaction, t.DetailsTransaction "
                                           "FROM kesmar_releve r JOIN Transactions t ON t.IndexTransaction = r.IndexTransaction "
                                           "WHERE r.idCompte = ?1 AND r.fitid = ?2"));
    std::set<QString> dates;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const OperationReleve &op = ops[i];
        ApercuOperation &a = r[i];
        if (!op.refus.isEmpty() || !DateValide(op.date) || op.montant == 0) {
            a.statut = StatutReleve::Refusee;
            a.raison = !op.refus.isEmpty() ? op.refus : op.montant == 0 && DateValide(op.date) ? QStringLiteral("montant nul")
                                                                                                : QStringLiteral("date illisible");
            continue;
        }
        if (!op.idBanque.isEmpty()) {
            const auto [it, nouveau] = idsDuFichier.emplace(op.idBanque, i);
            if (!nouveau) {
                a.statut = StatutReleve::Refusee;
                a.raison = QStringLiteral("même identifiant de la banque qu'une ligne plus haut");
                continue;
            }
            if (parId) {
                parId->reinitialiser();
                parId->bind(1, idCompte);
                parId->bind(2, op.idBanque);
                if (parId->step()) {
                    a.statut = StatutReleve::DejaPresente;
                    a.parIdBanque = true;
                    a.indexTrouve = parId->entier(0);
                    a.dateTrouvee = parId->colonne(1).versTexte();
                    a.detailsTrouves = parId->colonne(2).versTexte();
                    prises.insert(a.indexTrouve);
                    parId->reinitialiser();
                    continue;
                }
                parId->reinitialiser();
            }
        }
        dates.insert(op.date);
    }
    if (dates.empty()) return r;

    // Les transactions du compte aux dates du relevé (index sur idCompte, DateTransaction).
    std::unordered_map<QString, std::vector<Candidat>> candidats;
    Instruction jour(base, QStringLiteral("SELECT t.IndexTransaction, t.TypeTransaction, t.MontantTransaction, "
                                          "t.DetailsTransaction, %1 FROM Transactions t "
                                          "WHERE t.idCompte = ?1 AND t.DateTransaction = ?2 ORDER BY t.IndexTransaction")
                                .arg(annexe ? QStringLiteral("EXISTS (SELECT 1 FROM kesmar_releve r WHERE "
                                                             "r.IndexTransaction = t.IndexTransaction)")
                                            : QStringLiteral("0")));
    for (const QString &d : dates) {
        jour.reinitialiser();
        jour.bind(1, idCompte);
        jour.bind(2, d);
        while (jour.step()) {
            const std::int64_t index = jour.entier(0);
            if (prises.count(index)) continue;
            const Valeur montant = jour.colonne(2);
            if (!montant.estEntier() && !montant.estReel()) continue;
            const Monnaie m = VersMonnaie(montant.versDouble());
            if (!m.valide) continue;
            candidats[cle(d, jour.texte(1), centimes(m.dixMilliemes))].push_back(
                {index, jour.colonne(3).versTexte(), jour.entier(4) != 0, false});
        }
    }
    jour.reinitialiser();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        ApercuOperation &a = r[i];
        if (a.statut != StatutReleve::Nouvelle) continue;
        const OperationReleve &op = ops[i];
        const auto it = candidats.find(cle(op.date, TypeOperation(op), centimes(op.montant < 0 ? -op.montant : op.montant)));
        if (it == candidats.end()) continue;
        for (Candidat &c : it->second) {
            if (c.pris || (!op.idBanque.isEmpty() && c.aIdBanque)) continue;
            c.pris = true;
            a.statut = StatutReleve::DejaPresente;
            a.indexTrouve = c.index;
            a.dateTrouvee = op.date;
            a.detailsTrouves = c.details;
            break;
        }
    }
    return r;
}

}  // namespace

QString TypeOperation(const OperationReleve &op) { return op.montant > 0 ? kDepot : kRetrait; }

double MontantOperation(const OperationReleve &op) {
    const std::int64_t a = op.montant < 0 ? -op.montant : op.montant;
    return static_cast<double>(a) / 10000.0;
}

std::vector<ApercuOperation> ComparerReleve(Base &base, int idCompte, const std::vector<OperationReleve> &ops) {
    // Une seule lecture : tous les chiffres viennent du même état du fichier.
    if (!sqlite3_get_autocommit(base.handle())) return comparer(base, idCompte, ops);
    TransactionBD lecture(base, false);
    auto r = comparer(base, idCompte, ops);
    lecture.valider();
    return r;
}

ResultatImport ImporterReleve(Base &base, int idCompte, const std::vector<OperationReleve> &ops,
                              const std::vector<ApercuOperation> &apercu, const std::vector<bool> &cochees,
                              const SouvenirsReleve &souvenirs) {
    if (apercu.size() != ops.size() || cochees.size() != ops.size())
        throw ErreurBD(SQLITE_MISUSE, QStringLiteral("aperçu et relevé ne correspondent pas"));
    ResultatImport res;
    TransactionBD tr(base);  // BEGIN IMMEDIATE : personne n'écrit entre la comparaison et l'écriture
    const std::vector<ApercuOperation> maintenant = comparer(base, idCompte, ops);
    bool ids = false;
    for (const OperationReleve &op : ops) ids = ids || !op.idBanque.isEmpty();
    if (ids) AssurerTableAnnexe(base, tableIds());
    Instruction ins(base, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                         "MontantTransaction, idCompte, idCategorie) VALUES (?, ?, ?, ?, ?, NULL)"));
    std::optional<Instruction> insId;
    if (ids)
        insId.emplace(base, QStringLiteral("INSERT OR IGNORE INTO kesmar_releve (idCompte, fitid, IndexTransaction) "
                                           "VALUES (?, ?, ?)"));
    auto retenirId = [&](const QString &fitid, std::int64_t index) {
        if (fitid.isEmpty() || !insId) return;
        insId->reinitialiser();
        insId->bind(1, idCompte);
        insId->bind(2, fitid);
        insId->bind(3, index);
        insId->executer();
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const OperationReleve &op = ops[i];
        const ApercuOperation &m = maintenant[i];
        if (m.statut == StatutReleve::Refusee) continue;
        const bool ecrire = cochees[i] && apercu[i].statut != StatutReleve::Refusee &&
                            !(apercu[i].statut == StatutReleve::Nouvelle && m.statut == StatutReleve::DejaPresente);
        if (!ecrire) {
            if (m.statut == StatutReleve::DejaPresente) {
                res.dejaPresentes.push_back(m.indexTrouve);
                if (cochees[i]) ++res.devenuesPresentes;
                // Une transaction reconnue par occurrence garde le FITID : la fois suivante, il suffit.
                if (!m.parIdBanque) retenirId(op.idBanque, m.indexTrouve);
            }
            continue;
        }
        ins.reinitialiser();
        ins.bind(1, op.date);
        ins.bind(2, op.details);
        ins.bind(3, TypeOperation(op));
        ins.bind(4, MontantOperation(op));
        ins.bind(5, idCompte);
        ins.executer();
        const std::int64_t index = base.dernierId();
        res.ecrites.push_back(index);
        retenirId(op.idBanque, index);
    }
    if (!souvenirs.compteBanque.isEmpty()) {
        AssurerTableAnnexe(base, tableComptes());
        Instruction i(base, QStringLiteral("INSERT OR REPLACE INTO kesmar_releve_compte (compteBanque, idCompte) VALUES (?, ?)"));
        i.bind(1, souvenirs.compteBanque);
        i.bind(2, idCompte);
        i.executer();
    }
    if (!souvenirs.cleCsv.isEmpty()) {
        AssurerTableAnnexe(base, tableCsv());
        Instruction i(base, QStringLiteral("INSERT OR REPLACE INTO kesmar_releve_csv (entete, reglages) VALUES (?, ?)"));
        i.bind(1, souvenirs.cleCsv);
        i.bind(2, souvenirs.reglagesCsv);
        i.executer();
    }
    // Les lignes du relevé, écrites ou reconnues, sont pointées pour le rapprochement ; une table
    // du rapprochement faite par un autre programme n'empêche pas l'import.
    if (EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Etrangere) {
        std::vector<std::int64_t> pointees = res.ecrites;
        pointees.insert(pointees.end(), res.dejaPresentes.begin(), res.dejaPresentes.end());
        PointerTransactions(base, pointees);
    }
    if (souvenirs.soldeFinal && DateValide(souvenirs.dateSoldeFinal) &&
        EtatTableAnnexe(base, TableAnnexeNommee(QStringLiteral("kesmar_releve_attendu"))) != EtatAnnexe::Etrangere)
        GarderReleveAttendu(base, idCompte, {souvenirs.dateSoldeFinal, *souvenirs.soldeFinal});
    tr.valider();
    return res;
}

std::optional<int> CompteAssocie(Base &base, const QString &compteBanque) {
    if (compteBanque.isEmpty() || !TableAnnexeLisible(base, tableComptes())) return std::nullopt;
    Instruction i(base, QStringLiteral("SELECT idCompte FROM kesmar_releve_compte WHERE compteBanque = ?"));
    i.bind(1, compteBanque);
    if (!i.step() || i.estNull(0)) return std::nullopt;
    return static_cast<int>(i.entier(0));
}

std::optional<QString> ReglagesCsvGardes(Base &base, const QString &cleCsv) {
    if (cleCsv.isEmpty() || !TableAnnexeLisible(base, tableCsv())) return std::nullopt;
    Instruction i(base, QStringLiteral("SELECT reglages FROM kesmar_releve_csv WHERE entete = ?"));
    i.bind(1, cleCsv);
    if (!i.step()) return std::nullopt;
    return i.texte(0);
}

}  // namespace kesmar

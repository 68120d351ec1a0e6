// SPDX-License-Identifier: GPL-3.0-or-later
#include "releves.h"

#include "apprentissage.h"
#include "derives.h"
#include "ecritures.h"
#include "rapprochement.h"
#include "regles.h"
#include "sqlite.h"
#include "tablesAnnexes.h"

#include <sqlite3.h>

#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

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

// Le relevé face au compte en une seule requête : les lignes à comparer vont dans une table
// temporaire (schéma « temp » : un fichier en lecture seule se compare aussi), jointe d'un coup
// à la table des FITID et aux transactions du compte à leurs dates.
std::vector<ApercuOperation> comparer(Base &base, int idCompte, const std::vector<OperationReleve> &ops) {
    std::vector<ApercuOperation> r(ops.size());
    const bool annexe = TableAnnexeLisible(base, tableIds());
    std::unordered_map<QString, std::size_t> idsDuFichier;
    std::vector<std::size_t> aComparer;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const OperationReleve &op = ops[i];
        ApercuOperation &a = r[i];
        if (!op.refus.isEmpty() || !DateValide(op.date) || op.montant == 0) {
            a.statut = StatutReleve::Refusee;
            a.raison = !op.refus.isEmpty() ? op.refus : op.montant == 0 && DateValide(op.date) ? QStringLiteral("montant nul")
                                                                                                : QStringLiteral("date illisible");
            continue;
        }
        if (!op.idBanque.isEmpty() && !idsDuFichier.emplace(op.idBanque, i).second) {
            a.statut = StatutReleve::Refusee;
            a.raison = QStringLiteral("même identifiant de la banque qu'une ligne plus haut");
            continue;
        }
        aComparer.push_back(i);
    }
    if (aComparer.empty()) return r;

    base.executer(QStringLiteral("DROP TABLE IF EXISTS temp.kesmar_apercu_releve"));
    // Colonnes sans type : comparées comme l'étaient des paramètres liés.
    base.executer(QStringLiteral("CREATE TEMP TABLE kesmar_apercu_releve (position INTEGER PRIMARY KEY, date, fitid)"));
    {
        // Une ligne sans FITID ne sert que par sa date : une seule par date suffit.
        std::unordered_set<QString> datesSansId;
        Instruction ins(base, QStringLiteral("INSERT INTO temp.kesmar_apercu_releve VALUES (?, ?, ?)"));
        for (const std::size_t i : aComparer) {
            if (ops[i].idBanque.isEmpty() && !datesSansId.insert(ops[i].date).second) continue;
            ins.reinitialiser();
            ins.bind(1, static_cast<std::int64_t>(i));
            ins.bind(2, ops[i].date);
            if (ops[i].idBanque.isEmpty()) ins.bindNull(3);
            else ins.bind(3, ops[i].idBanque);
            ins.executer();
        }
    }
    // Sorte 0 : une ligne reconnue par son FITID (déjà vu pour le compte), et sa transaction.
    // Sorte 1 : les transactions du compte aux dates des autres lignes, sauf celles que leur FITID
    // désigne déjà, lues date par date dans l'index (idCompte, DateTransaction) : CROSS JOIN, que
    // SQLite ne retourne pas (il parcourrait sinon tout le compte). Dans l'ordre des lignes, puis des clés.
    const QString parId = annexe ? QStringLiteral("SELECT o.position, t.IndexTransaction, t.DateTransaction, t.DetailsTransaction "
                                                  "FROM temp.kesmar_apercu_releve o "
                                                  "JOIN kesmar_releve r ON r.idCompte = ?1 AND r.fitid = o.fitid "
                                                  "JOIN Transactions t ON t.IndexTransaction = r.IndexTransaction")
                                 : QStringLiteral("SELECT NULL, NULL, NULL, NULL WHERE 0");
    const QString aUnId = annexe ? QStringLiteral("EXISTS (SELECT 1 FROM kesmar_releve r WHERE r.IndexTransaction = "
                                                  "t.IndexTransaction)")
                                 : QStringLiteral("0");
    Instruction q(base, QStringLiteral("WITH ids (position, cle, date, details) AS (%1) "
                                       "SELECT 0, position, cle, date, details, NULL, NULL, NULL FROM ids "
                                       "UNION ALL "
                                       "SELECT 1, NULL, t.IndexTransaction, d.date, t.DetailsTransaction, t.TypeTransaction, "
                                       "t.MontantTransaction, %2 "
                                       "FROM (SELECT DISTINCT date FROM temp.kesmar_apercu_releve WHERE position NOT IN "
                                       "(SELECT position FROM ids)) d "
                                       "CROSS JOIN Transactions t ON t.idCompte = ?1 AND t.DateTransaction = d.date "
                                       "WHERE t.IndexTransaction NOT IN (SELECT cle FROM ids) "
                                       "ORDER BY 1, 2, 3")
                            .arg(parId, aUnId));
    q.bind(1, idCompte);
    std::unordered_map<QString, std::vector<Candidat>> candidats;
    while (q.step()) {
        if (q.entier(0) == 0) {
            ApercuOperation &a = r[static_cast<std::size_t>(q.entier(1))];
            if (a.statut == StatutReleve::DejaPresente) continue;  // une seule réponse par FITID
            a.statut = StatutReleve::DejaPresente;
            a.parIdBanque = true;
            a.indexTrouve = q.entier(2);
            a.dateTrouvee = q.colonne(3).versTexte();
            a.detailsTrouves = q.colonne(4).versTexte();
            continue;
        }
        const Valeur montant = q.colonne(6);
        if (!montant.estEntier() && !montant.estReel()) continue;
        const Monnaie m = VersMonnaie(montant.versDouble());
        if (!m.valide) continue;
        candidats[cle(q.texte(3), q.texte(5), centimes(m.dixMilliemes))].push_back(
            {q.entier(2), q.colonne(4).versTexte(), q.entier(7) != 0, false});
    }
    q.reinitialiser();
    base.executer(QStringLiteral("DROP TABLE temp.kesmar_apercu_releve"));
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

// La mémoire de pages de la connexion agrandie le temps d'un import : les pages d'index d'un gros
// fichier que touchent des milliers d'ajouts ne tiennent pas dans celle par défaut (2 Mo), qui
// les relirait et les réécrirait plusieurs fois dans la même écriture.
constexpr int kMemoireImportKio = 64 * 1024;

class MemoirePages {
public:
    MemoirePages(Base &base, int kio) : base_(base) {
        Instruction a(base, QStringLiteral("PRAGMA cache_size"));
        if (a.step()) ancienne_ = a.entier(0);
        base.executer(QStringLiteral("PRAGMA cache_size = %1").arg(-kio));
    }
    ~MemoirePages() {
        const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(static_cast<qlonglong>(ancienne_));
        sqlite3_exec(base_.handle(), sql.constData(), nullptr, nullptr, nullptr);
    }
    MemoirePages(const MemoirePages &) = delete;
    MemoirePages &operator=(const MemoirePages &) = delete;

private:
    Base &base_;
    std::int64_t ancienne_ = -2000;  // celle de SQLite par défaut
};

// La clé que SQLite donnerait à la prochaine transaction : après la plus grande présente et, pour
// une table AUTOINCREMENT, après la plus grande jamais donnée (une clé effacée ne revient pas).
std::int64_t derniereCle(Base &base) {
    Instruction m(base, QStringLiteral("SELECT MAX(IndexTransaction) FROM Transactions"));
    std::int64_t cle = m.step() && !m.estNull(0) ? m.entier(0) : 0;
    Instruction seq(base, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'"));
    if (seq.step()) {
        Instruction s(base, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = 'transactions'"));
        while (s.step()) cle = std::max(cle, s.entier(0));
    }
    return cle;
}

// Retient qu'un FITID du compte désigne cette transaction (kesmar_releve, table déjà prête).
const QString kRetenirId = QStringLiteral("INSERT OR IGNORE INTO kesmar_releve (idCompte, fitid, IndexTransaction) VALUES (?, ?, ?)");

void retenirId(Instruction &i, int idCompte, const QString &fitid, std::int64_t index) {
    if (fitid.isEmpty()) return;
    i.reinitialiser();
    i.bind(1, idCompte);
    i.bind(2, fitid);
    i.bind(3, index);
    i.executer();
}

void ecrireUneAUne(Base &base, int idCompte, const std::vector<const OperationReleve *> &ops, bool ids,
                   std::vector<std::int64_t> &cles) {
    AjoutTransaction ins(base);
    // Une catégorie disparue avant l'écriture n'est pas écrite.
    std::set<std::int64_t> categories;
    {
        Instruction c(base, QStringLiteral("SELECT id FROM Categorie WHERE id <> 0"));
        while (c.step())
            if (!c.estNull(0)) categories.insert(c.entier(0));
    }
    std::optional<Instruction> id;
    if (ids) id.emplace(base, kRetenirId);
    for (const OperationReleve *op : ops) {
        cles.push_back(ins.ajouter({op->date, op->details, TypeOperation(*op), MontantOperation(*op), std::int64_t(idCompte),
                                    categories.count(op->idCategorie) ? Valeur(op->idCategorie) : Valeur()}));
        if (id) retenirId(*id, idCompte, op->idBanque, cles.back());
    }
}

// Écrit les opérations dans Transactions, dans l'ordre, retient leurs FITID si « ids » (la table
// kesmar_releve prête) et rend leurs clés. Une seule instruction (INSERT … SELECT d'une table
// temporaire) : écrites une à une, chaque ajout ouvrirait son point de sauvegarde, où l'index de
// recherche (FTS5) vide ses termes en attente — un segment et une fusion par ligne, la moitié
// du temps d'un import. Les clés sont données : celles que SQLite aurait prises. Une table dont
// IndexTransaction n'est pas la clé, ou dont les clés sont au bout, est écrite ligne à ligne,
// comme SQLite le fait d'ordinaire.
std::vector<std::int64_t> ecrireTransactions(Base &base, int idCompte, const std::vector<const OperationReleve *> &ops, bool ids) {
    std::vector<std::int64_t> cles;
    if (ops.empty()) return cles;
    cles.reserve(ops.size());
    const std::int64_t derniere = IndexRecherchePossible(base) ? derniereCle(base) : std::numeric_limits<std::int64_t>::max();
    if (derniere > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(ops.size())) {
        ecrireUneAUne(base, idCompte, ops, ids, cles);
        return cles;
    }
    base.executer(QStringLiteral("DROP TABLE IF EXISTS temp.kesmar_import_releve"));
    base.executer(QStringLiteral("CREATE TEMP TABLE kesmar_import_releve (cle INTEGER PRIMARY KEY, date TEXT, details TEXT, "
                                 "type TEXT, montant REAL, fitid TEXT, categorie INTEGER)"));
    {
        Instruction t(base, QStringLiteral("INSERT INTO temp.kesmar_import_releve VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const OperationReleve *op : ops) {
            cles.push_back(derniere + static_cast<std::int64_t>(cles.size()) + 1);
            t.reinitialiser();
            t.bind(1, cles.back());
            t.bind(2, op->date);
            t.bind(3, op->details);
            t.bind(4, TypeOperation(*op));
            t.bind(5, MontantOperation(*op));
            t.bind(6, op->idBanque);
            t.bind(7, op->idCategorie);
            t.executer();
        }
    }
    Instruction ins(base, QStringLiteral("INSERT INTO Transactions (IndexTransaction, DateTransaction, DetailsTransaction, "
                                         "TypeTransaction, MontantTransaction, idCompte, idCategorie) "
                                         "SELECT cle, date, details, type, montant, ?, "
                                         "(SELECT id FROM Categorie WHERE id = categorie AND id <> 0) "
                                         "FROM temp.kesmar_import_releve ORDER BY cle"));
    ins.bind(1, idCompte);
    ins.executer();
    // Un déclencheur d'un autre programme qui écarterait des lignes (RAISE(IGNORE)) fausserait les clés.
    if (sqlite3_changes64(base.handle()) != static_cast<sqlite3_int64>(ops.size()))
        throw Refus(QStringLiteral("toutes les transactions du relevé n'ont pas pu être écrites"));
    if (ids) {
        Instruction id(base, QStringLiteral("INSERT OR IGNORE INTO kesmar_releve (idCompte, fitid, IndexTransaction) "
                                            "SELECT ?, fitid, cle FROM temp.kesmar_import_releve WHERE fitid <> '' ORDER BY cle"));
        id.bind(1, idCompte);
        id.executer();
    }
    base.executer(QStringLiteral("DROP TABLE temp.kesmar_import_releve"));
    return cles;
}

}  // namespace

QString TypeOperation(const OperationReleve &op) { return op.montant > 0 ? kDepot : kRetrait; }

double MontantOperation(const OperationReleve &op) {
    const std::int64_t a = op.montant < 0 ? -op.montant : op.montant;
    return static_cast<double>(a) / 10000.0;
}

std::vector<ApercuOperation> ComparerReleve(Base &base, int idCompte, const std::vector<OperationReleve> &ops) {
    // Une seule lecture : tous les chiffres viennent du même état du fichier.
    LectureBD lecture(base);
    auto r = comparer(base, idCompte, ops);
    lecture.finir();
    return r;
}

ResultatImport ImporterReleve(Base &base, int idCompte, const std::vector<OperationReleve> &ops,
                              const std::vector<ApercuOperation> &apercu, const std::vector<bool> &cochees,
                              const SouvenirsReleve &souvenirs) {
    if (apercu.size() != ops.size() || cochees.size() != ops.size())
        throw Refus(QStringLiteral("aperçu et relevé ne correspondent pas"));
    ResultatImport res;
    MemoirePages memoire(base, kMemoireImportKio);
    EcritureBD tr(base);  // BEGIN IMMEDIATE : personne n'écrit entre la comparaison et l'écriture
    TenueApprentissage tenue(base);
    const std::vector<ApercuOperation> maintenant = comparer(base, idCompte, ops);
    bool ids = false;
    for (const OperationReleve &op : ops) ids = ids || !op.idBanque.isEmpty();
    if (ids) AssurerTableAnnexe(base, tableIds());
    std::optional<Instruction> insId;
    if (ids) insId.emplace(base, kRetenirId);
    std::vector<const OperationReleve *> aEcrire;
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
                if (!m.parIdBanque && insId) retenirId(*insId, idCompte, op.idBanque, m.indexTrouve);
            }
            continue;
        }
        aEcrire.push_back(&op);
    }
    res.ecrites = ecrireTransactions(base, idCompte, aEcrire, ids);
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
    tenue.conclure();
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "apprentissage.h"

#include "derives.h"

#include "regles.h"
#include "tablesAnnexes.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory_resource>
#include <set>

namespace kesmar {

namespace {

// Changée quand la lecture des libellés change : les comptes gardés sont alors refaits.
constexpr std::int64_t kVersionApprentissage = 1;

const TableAnnexe &tableComptes() { return TableAnnexeNommee(QStringLiteral("kesmar_apprentissage")); }
const TableAnnexe &tableSceau() { return TableAnnexeNommee(QStringLiteral("kesmar_apprentissage_sceau")); }

QString cleInterne(GenreCle g, const QString &cle) { return QString::number(static_cast<int>(g)) + u'|' + cle; }

// Un compte Null ou étrange est appris sous 0 : il compte pour tout le registre seulement.
std::int64_t compteDe(const Valeur &v) { return v.estEntier() ? v.versEntier() : 0; }

// La catégorie d'une ligne, si elle en a une (Null et 0 : aucune).
std::optional<std::int64_t> categorieDe(const Valeur &v) {
    if (!v.estEntier() || v.versEntier() == 0) return std::nullopt;
    return v.versEntier();
}

struct Sceau {
    std::int64_t version = 0, nbLignes = -1, maxIndex = -1;
};

std::optional<Sceau> lireSceau(Base &base) {
    Instruction i(base, QStringLiteral("SELECT Version, NbLignes, MaxIndex FROM kesmar_apprentissage_sceau"));
    if (!i.step()) return std::nullopt;
    return Sceau{i.entier(0), i.entier(1), i.entier(2)};
}

Sceau sceauDuFichier(Base &base) {
    // Deux requêtes : seules, SQLite les fait chacune par son raccourci (le plus petit index pour
    // le COUNT, la dernière clé pour le MAX) ; ensemble, il lirait toute la table.
    Instruction n(base, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    n.step();
    Instruction m(base, QStringLiteral("SELECT COALESCE(MAX(IndexTransaction), 0) FROM Transactions"));
    m.step();
    return Sceau{kVersionApprentissage, n.entier(0), m.entier(0)};
}

void ecrireSceau(Base &base, const Sceau &s) {
    base.executer(QStringLiteral("DELETE FROM kesmar_apprentissage_sceau"));
    Instruction i(base, QStringLiteral("INSERT INTO kesmar_apprentissage_sceau (Version, NbLignes, MaxIndex) VALUES (?, ?, ?)"));
    i.bind(1, s.version);
    i.bind(2, s.nbLignes);
    i.bind(3, s.maxIndex);
    i.executer();
}

// Les deux tables sont à nous (ou absentes) ; une table étrangère arrête la fonction, jamais
// l'écriture de l'utilisateur.
bool tablesANous(Base &base) {
    return EtatTableAnnexe(base, tableComptes()) != EtatAnnexe::Etrangere &&
           EtatTableAnnexe(base, tableSceau()) != EtatAnnexe::Etrangere;
}

// Ajoute (sens 1) ou retire (-1) les clés d'une ligne aux comptes gardés.
class EcritureComptes {
public:
    explicit EcritureComptes(Base &base)
        : ajout_(base, QStringLiteral("INSERT INTO kesmar_apprentissage (Genre, Cle, idCompte, idCategorie, Nb) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (Genre, Cle, idCompte, idCategorie) "
                                      "DO UPDATE SET Nb = Nb + excluded.Nb")),
          menage_(base, QStringLiteral("DELETE FROM kesmar_apprentissage WHERE Genre = ?1 AND Cle = ?2 AND "
                                       "idCompte = ?3 AND idCategorie = ?4 AND Nb <= 0")) {}
    void ecrire(GenreCle g, const QString &cle, std::int64_t compte, std::int64_t categorie, std::int64_t nb) {
        ajout_.reinitialiser();
        ajout_.bind(1, static_cast<int>(g));
        ajout_.bind(2, cle);
        ajout_.bind(3, compte);
        ajout_.bind(4, categorie);
        ajout_.bind(5, nb);
        ajout_.executer();
        if (nb < 0) {
            menage_.reinitialiser();
            menage_.bind(1, static_cast<int>(g));
            menage_.bind(2, cle);
            menage_.bind(3, compte);
            menage_.bind(4, categorie);
            menage_.executer();
        }
    }
    void ligne(const ClesLigne &k, std::int64_t compte, std::int64_t categorie, int sens) {
        if (!k.marchand.isEmpty()) ecrire(GenreCle::Marchand, k.marchand, compte, categorie, sens);
        for (const QString &m : k.mots) ecrire(GenreCle::Mot, m, compte, categorie, sens);
        ecrire(GenreCle::Operation, k.operation, compte, categorie, sens);
    }

private:
    Instruction ajout_, menage_;
};

// Les mots distincts, dans l'ordre (un mot répété ne vote qu'une fois).
QStringList distincts(const QStringList &mots) {
    QStringList d;
    for (const QString &m : mots)
        if (!d.contains(m)) d << m;
    return d;
}

}  // namespace

ClesLigne ClesDe(const QString &details, const QString &type) {
    const LibelleLu lu = LireLibelle(details);
    ClesLigne k;
    k.marchand = lu.marchand();
    k.mots = distincts(lu.mots);
    k.operation = NomGenreOperation(lu.genre) + (type == kDepot ? u'+' : type == kRetrait ? u'-' : u'?');
    return k;
}

// Une probabilité a posteriori, par étages, chaque indice compté une fois : le genre
// d'opération et le sens donnent une répartition de départ (lissée de Laplace) ; chaque mot la
// corrige de ce qu'il a vu chez les autres marchands, avec un a priori de Dirichlet du poids
// d'une transaction centré sur elle ; les mots sont mêlés, chacun pesé par la netteté avec
// laquelle il désigne une catégorie ; le marchand déjà vu corrige enfin ce mélange de ses propres
// comptes (a priori du poids d'une transaction). Un marchand vu n fois dont k dans une catégorie
// n'y est donc jamais plus sûr que (k + a priori) / (n + 1) : vu une fois, il ne passe pas pour
// un habitué, et un écart dans son passé se voit dans sa confiance. La confiance est la
// probabilité de la catégorie proposée.
namespace {
constexpr double kPoidsMot = 1.0;
constexpr double kPoidsMarchand = 1.0;
}  // namespace

Proposition ProposerAppris(SourceApprise &source, const QString &details, const QString &type, std::int64_t idCompte,
                           const std::function<bool(std::int64_t)> &existe, std::int64_t nbCategoriesRegistre) {
    const ClesLigne k = ClesDe(details, type);
    // Les catégories en jeu (celles que l'un des indices a vues), chacune à son rang ; pour chaque
    // indice, un nombre par rang. Quelques dizaines au plus, en tableaux sur une réserve de la
    // pile : 10 000 lignes d'un relevé en moins de 100 ms.
    std::array<std::byte, 8192> reserve;
    std::pmr::monotonic_buffer_resource memoire(reserve.data(), reserve.size());
    std::pmr::vector<std::int64_t> categories(&memoire), ecartees(&memoire);
    constexpr std::size_t kAucun = static_cast<std::size_t>(-1);
    const auto rang = [&](std::int64_t c) {
        for (std::size_t r = 0; r < categories.size(); ++r)
            if (categories[r] == c) return r;
        for (std::int64_t e : ecartees)
            if (e == c) return kAucun;
        // Une catégorie supprimée n'est jamais proposée.
        if (existe && !existe(c)) {
            ecartees.push_back(c);
            return kAucun;
        }
        categories.push_back(c);
        return categories.size() - 1;
    };
    using Comptes = std::pmr::vector<double>;  // par rang (plus court : zéro au-delà)
    const auto ajouter = [](Comptes &n, std::size_t r, double x) {
        if (r == kAucun) return;
        if (n.size() <= r) n.resize(r + 1, 0.0);
        n[r] += x;
    };
    const auto total = [](const Comptes &n) {
        double t = 0;
        for (double x : n) t += x;
        return t;
    };
    const auto lire = [&](GenreCle g, const QString &cle) {
        Comptes n(&memoire);
        for (const VuPour &x : source.lire(g, cle)) ajouter(n, rang(x.idCategorie), static_cast<double>(x.nb));
        return n;
    };
    // Le marchand : ses comptes dans ce compte s'il y est connu, sinon dans tout le registre.
    Comptes marchand(&memoire), duRegistre(&memoire);
    if (!k.marchand.isEmpty()) {
        for (const VuPour &v : source.lire(GenreCle::Marchand, k.marchand)) {
            const std::size_t r = rang(v.idCategorie);
            ajouter(duRegistre, r, static_cast<double>(v.nb));
            if (v.idCompte == idCompte) ajouter(marchand, r, static_cast<double>(v.nb));
        }
        if (total(marchand) <= 0) marchand = duRegistre;
    }
    // Chaque ligne du marchand a compté pour chacun de ses mots : ses mots ne disent que ce
    // qu'ils ont vu ailleurs, pour que la même ligne ne soit pas comptée deux fois.
    std::pmr::vector<Comptes> mots(&memoire);
    mots.reserve(static_cast<std::size_t>(k.mots.size()));
    for (const QString &m : k.mots) {
        Comptes n = lire(GenreCle::Mot, m);
        for (std::size_t r = 0; r < n.size(); ++r) n[r] = std::max(0.0, n[r] - (r < duRegistre.size() ? duRegistre[r] : 0.0));
        if (total(n) > 0) mots.push_back(std::move(n));
    }
    const Comptes operation = lire(GenreCle::Operation, k.operation);
    Proposition p;
    const std::size_t nb = categories.size();
    if (nb == 0) return p;
    // Au moins deux : il y a toujours « ailleurs ».
    const double nbLisse =
        static_cast<double>(std::max<std::int64_t>({nbCategoriesRegistre, static_cast<std::int64_t>(nb), 2}));
    const double totalOperation = total(operation);
    Comptes depart(nb, 1.0 / (totalOperation + nbLisse), &memoire);
    for (std::size_t r = 0; r < operation.size(); ++r) depart[r] = (operation[r] + 1.0) / (totalOperation + nbLisse);
    // Le mélange des mots, chacun lissé vers la répartition de départ.
    Comptes avantMarchand(nb, 0.0, &memoire);
    double poidsMots = 0;
    for (const Comptes &n : mots) {
        const double t = total(n);
        const double nettete = *std::max_element(n.begin(), n.end()) / t;
        const double w = nettete * nettete * t / (t + 1.0);
        poidsMots += w;
        const double f = w / (t + kPoidsMot);
        for (std::size_t r = 0; r < nb; ++r) avantMarchand[r] += f * (kPoidsMot * depart[r] + (r < n.size() ? n[r] : 0.0));
    }
    if (poidsMots > 0)
        for (double &q : avantMarchand) q /= poidsMots;
    else
        avantMarchand = depart;
    // Le marchand corrige le tout de ses propres comptes.
    const double totalMarchand = total(marchand);
    double meilleure = -1;
    for (std::size_t r = 0; r < nb; ++r) {
        const double q = ((r < marchand.size() ? marchand[r] : 0.0) + kPoidsMarchand * avantMarchand[r]) /
                         (totalMarchand + kPoidsMarchand);
        if (q > meilleure) {
            meilleure = q;
            p.idCategorie = categories[r];
        }
    }
    p.confiance = meilleure;
    return p;
}

// ---------------------------------------------------------------- en mémoire

void ApprentissageMemoire::ajouter(GenreCle g, const QString &cle, std::int64_t compte, std::int64_t categorie,
                                   int sens) {
    std::vector<VuPour> &vus = vus_[cleInterne(g, cle)];
    for (VuPour &v : vus)
        if (v.idCompte == compte && v.idCategorie == categorie) {
            v.nb += sens;
            return;
        }
    vus.push_back({compte, categorie, sens});
}

void ApprentissageMemoire::apprendre(const ClesLigne &k, std::int64_t compte, std::int64_t categorie, int sens) {
    if (!k.marchand.isEmpty()) ajouter(GenreCle::Marchand, k.marchand, compte, categorie, sens);
    for (const QString &m : k.mots) ajouter(GenreCle::Mot, m, compte, categorie, sens);
    ajouter(GenreCle::Operation, k.operation, compte, categorie, sens);
}

void ApprentissageMemoire::apprendre(const QString &details, const QString &type, std::int64_t compte,
                                     std::int64_t categorie, int sens) {
    apprendre(ClesDe(details, type), compte, categorie, sens);
}

const std::vector<VuPour> &ApprentissageMemoire::lire(GenreCle g, const QString &cle) {
    lus_.clear();
    const auto it = vus_.constFind(cleInterne(g, cle));
    if (it == vus_.constEnd()) return lus_;
    for (const VuPour &v : *it)
        if (v.nb > 0) lus_.push_back(v);
    return lus_;
}

std::int64_t ApprentissageMemoire::taille() const {
    std::int64_t n = 0;
    for (const auto &vus : vus_) n += static_cast<std::int64_t>(vus.size());
    return n;
}

void ApprentissageMemoire::parcourir(
    const std::function<void(GenreCle, const QString &, std::int64_t, std::int64_t, std::int64_t)> &f) const {
    for (auto it = vus_.constBegin(); it != vus_.constEnd(); ++it) {
        const qsizetype barre = it.key().indexOf(u'|');
        const GenreCle g = static_cast<GenreCle>(it.key().left(barre).toInt());
        const QString cle = it.key().mid(barre + 1);
        for (const VuPour &v : *it)
            if (v.nb > 0) f(g, cle, v.idCompte, v.idCategorie, v.nb);
    }
}

// ---------------------------------------------------------------- dans le fichier

EtatApprentissage LireEtatApprentissage(Base &base) {
    if (EtatTableAnnexe(base, tableComptes()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, tableSceau()) != EtatAnnexe::Conforme)
        return EtatApprentissage::Absent;
    const std::optional<Sceau> s = lireSceau(base);
    if (!s) return EtatApprentissage::Absent;
    const Sceau f = sceauDuFichier(base);
    return s->version == f.version && s->nbLignes == f.nbLignes && s->maxIndex == f.maxIndex ? EtatApprentissage::Courant
                                                                                           : EtatApprentissage::Perime;
}

void ReconstruireApprentissage(Base &base, const AvancementApprentissage &avancement) {
    AssurerTableAnnexe(base, tableComptes());
    AssurerTableAnnexe(base, tableSceau());
    base.executer(QStringLiteral("DELETE FROM kesmar_apprentissage"));
    const Sceau f = sceauDuFichier(base);
    ApprentissageMemoire memoire;
    {
        Instruction i(base, QStringLiteral("SELECT DetailsTransaction, TypeTransaction, idCompte, idCategorie FROM "
                                           "Transactions WHERE idCategorie IS NOT NULL AND idCategorie <> 0"));
        // Un même libellé (saisi à la main, souvent) n'est lu qu'une fois.
        QHash<QString, ClesLigne> dejaLus;
        std::int64_t fait = 0;
        while (i.step()) {
            const std::optional<std::int64_t> c = categorieDe(i.colonne(3));
            if (c) {
                const QString details = i.colonne(0).versTexte(), type = i.colonne(1).versTexte();
                const QString cle = type + u'|' + details;
                auto it = dejaLus.find(cle);
                if (it == dejaLus.end()) {
                    if (dejaLus.size() > 200000) dejaLus.clear();
                    it = dejaLus.insert(cle, ClesDe(details, type));
                }
                memoire.apprendre(*it, compteDe(i.colonne(2)), *c, 1);
            }
            // Lire est les quatre cinquièmes du travail, écrire le reste.
            if (avancement && ++fait % 20000 == 0) avancement(fait, f.nbLignes + f.nbLignes / 4 + 1);
        }
    }
    EcritureComptes ecriture(base);
    const std::int64_t total = f.nbLignes + f.nbLignes / 4 + 1, entrees = memoire.taille();
    std::int64_t ecrites = 0;
    memoire.parcourir([&](GenreCle g, const QString &cle, std::int64_t compte, std::int64_t categorie, std::int64_t nb) {
        ecriture.ecrire(g, cle, compte, categorie, nb);
        if (avancement && ++ecrites % 20000 == 0) avancement(f.nbLignes + (f.nbLignes / 4) * ecrites / entrees, total);
    });
    ecrireSceau(base, f);
    if (avancement) avancement(total, total);
}

std::int64_t EcartsApprentissage(Base &base) {
    if (EtatTableAnnexe(base, tableComptes()) != EtatAnnexe::Conforme) return -1;
    ApprentissageMemoire memoire;
    Instruction i(base, QStringLiteral("SELECT DetailsTransaction, TypeTransaction, idCompte, idCategorie FROM "
                                       "Transactions WHERE idCategorie IS NOT NULL AND idCategorie <> 0"));
    while (i.step())
        if (const auto c = categorieDe(i.colonne(3)))
            memoire.apprendre(i.colonne(0).versTexte(), i.colonne(1).versTexte(), compteDe(i.colonne(2)), *c);
    std::map<std::tuple<int, QString, std::int64_t, std::int64_t>, std::int64_t> attendu;
    memoire.parcourir([&](GenreCle g, const QString &cle, std::int64_t compte, std::int64_t categorie, std::int64_t nb) {
        attendu[{static_cast<int>(g), cle, compte, categorie}] = nb;
    });
    std::int64_t ecarts = 0;
    Instruction gardes(base, QStringLiteral("SELECT Genre, Cle, idCompte, idCategorie, Nb FROM kesmar_apprentissage"));
    while (gardes.step()) {
        const auto it = attendu.find({static_cast<int>(gardes.entier(0)), gardes.texte(1), gardes.entier(2), gardes.entier(3)});
        if (it == attendu.end() || it->second != gardes.entier(4)) ++ecarts;
        if (it != attendu.end()) attendu.erase(it);
    }
    return ecarts + static_cast<std::int64_t>(attendu.size());
}

void DeplacerApprentissage(Base &base, bool compte, const Valeur &de, std::optional<std::int64_t> vers) {
    if (EtatTableAnnexe(base, tableComptes()) != EtatAnnexe::Conforme || !de.estEntier()) return;
    const QString col = compte ? QStringLiteral("idCompte") : QStringLiteral("idCategorie");
    if (vers) {
        Instruction fusion(base, QStringLiteral("INSERT INTO kesmar_apprentissage (Genre, Cle, idCompte, idCategorie, Nb) "
                                                "SELECT Genre, Cle, %1, %2, Nb FROM kesmar_apprentissage WHERE %3 = ?1 "
                                                "ON CONFLICT (Genre, Cle, idCompte, idCategorie) DO UPDATE SET Nb = Nb + excluded.Nb")
                                     .arg(compte ? QStringLiteral("?2") : QStringLiteral("idCompte"),
                                          compte ? QStringLiteral("idCategorie") : QStringLiteral("?2"), col));
        fusion.bind(1, de);
        fusion.bind(2, *vers);
        fusion.executer();
    }
    Instruction del(base, QStringLiteral("DELETE FROM kesmar_apprentissage WHERE %1 = ?1").arg(col));
    del.bind(1, de);
    del.executer();
}

// ---------------------------------------------------------------- tenue dans les écritures

TenueApprentissage::TenueApprentissage(Base &base, AvancementApprentissage avancement)
    : base_(base), avancement_(std::move(avancement)) {
    if (!avancement_ && base.avancement)
        avancement_ = [montrer = base.avancement](std::int64_t fait, std::int64_t total) {
            montrer(QStringLiteral("catégories apprises"), fait, total);
        };
    if (!tablesANous(base_)) return;
    Instruction m(base_, QStringLiteral("SELECT COALESCE(MAX(IndexTransaction), 0) FROM Transactions"));
    m.step();
    maxAvant_ = m.entier(0);
    etat_ = LireEtatApprentissage(base_);
    if (etat_ != EtatApprentissage::Courant) return;
    juste_ = true;
    maxIndex_ = lireSceau(base_)->maxIndex;
}

void TenueApprentissage::changer(std::int64_t index, int sens) {
    // Sans sceau juste, tout sera refait : il suffit de savoir s'il y a quelque chose à apprendre.
    // Une ligne ajoutée dans cette écriture est apprise à la fin, avec les autres.
    if (juste_ ? index > maxIndex_ : sens < 0 || aApprendre_) return;
    Instruction i(base_, QStringLiteral("SELECT DetailsTransaction, TypeTransaction, idCompte, idCategorie FROM "
                                        "Transactions WHERE IndexTransaction = ?"));
    i.bind(1, index);
    if (!i.step()) return;
    const std::optional<std::int64_t> c = categorieDe(i.colonne(3));
    if (!c) return;
    if (!juste_) {
        aApprendre_ = true;
        return;
    }
    EcritureComptes(base_).ligne(ClesDe(i.colonne(0).versTexte(), i.colonne(1).versTexte()), compteDe(i.colonne(2)), *c,
                                 sens);
}

void TenueApprentissage::oublier(std::int64_t index) { changer(index, -1); }
void TenueApprentissage::apprendre(std::int64_t index) { changer(index, 1); }

void TenueApprentissage::conclure() {
    if (!tablesANous(base_)) return;
    // La clé de la ligne que l'appelant vient d'ajouter reste celle que rend dernierId().
    const sqlite3_int64 dernier = sqlite3_last_insert_rowid(base_.handle());
    struct Remettre {
        sqlite3 *db;
        sqlite3_int64 id;
        ~Remettre() { sqlite3_set_last_insert_rowid(db, id); }
    } remettre{base_.handle(), dernier};
    if (!juste_) {
        // Absentes, elles ne sont faites que par une écriture qui a quelque chose à leur apprendre
        // (une ligne qui reçoit une catégorie) : un relevé importé sans catégories ne paie rien.
        if (etat_ == EtatApprentissage::Absent && !aApprendre_) {
            Instruction classee(base_, QStringLiteral("SELECT 1 FROM Transactions WHERE IndexTransaction > ? AND "
                                                      "idCategorie IS NOT NULL AND idCategorie <> 0 LIMIT 1"));
            classee.bind(1, maxAvant_);
            if (!classee.step()) return;
        }
        ReconstruireApprentissage(base_, avancement_);
        return;
    }
    // Une tenue emboîtée a pu conclure avant : le sceau de maintenant dit ce qui est déjà appris.
    const std::optional<Sceau> s = lireSceau(base_);
    if (!s) {
        ReconstruireApprentissage(base_, avancement_);
        return;
    }
    Instruction i(base_, QStringLiteral("SELECT DetailsTransaction, TypeTransaction, idCompte, idCategorie FROM "
                                        "Transactions WHERE IndexTransaction > ?"));
    i.bind(1, s->maxIndex);
    EcritureComptes ecriture(base_);
    while (i.step())
        if (const auto c = categorieDe(i.colonne(3)))
            ecriture.ligne(ClesDe(i.colonne(0).versTexte(), i.colonne(1).versTexte()), compteDe(i.colonne(2)), *c, 1);
    ecrireSceau(base_, sceauDuFichier(base_));
}

// ---------------------------------------------------------------- propositions

class Proposeur::Source : public SourceApprise {
public:
    explicit Source(Base &base)
        : lecture_(base, QStringLiteral("SELECT idCompte, idCategorie, Nb FROM kesmar_apprentissage "
                                        "WHERE Genre = ? AND Cle = ?")) {}
    const std::vector<VuPour> &lire(GenreCle g, const QString &cle) override {
        // Un cache par genre : la clé telle quelle, sans texte à composer à chaque lecture.
        QHash<QString, std::vector<VuPour>> &cache = caches_[static_cast<std::size_t>(g)];
        if (const auto it = cache.constFind(cle); it != cache.constEnd()) return *it;
        lecture_.reinitialiser();
        lecture_.bind(1, static_cast<int>(g));
        lecture_.bind(2, cle);
        std::vector<VuPour> vus;
        while (lecture_.step()) vus.push_back({lecture_.entier(0), lecture_.entier(1), lecture_.entier(2)});
        lecture_.reinitialiser();
        if (cache.size() > 100000) cache.clear();
        return *cache.insert(cle, std::move(vus));
    }

private:
    Instruction lecture_;
    std::array<QHash<QString, std::vector<VuPour>>, 3> caches_;
};

Proposeur::Proposeur(Base &base) : base_(base) {}
Proposeur::~Proposeur() = default;

void Proposeur::verifierEtat() {
    // data_version change quand une autre connexion a écrit ; total_changes quand celle-ci a écrit.
    Instruction v(base_, QStringLiteral("PRAGMA data_version"));
    v.step();
    const std::int64_t version = v.entier(0);
    const std::int64_t changements = sqlite3_total_changes64(base_.handle());
    if (version == versionVue_ && changements == changementsVus_) return;
    versionVue_ = version;
    changementsVus_ = changements;
    source_.reset();
    // Une table des règles faite par un autre programme arrête les règles, jamais l'import ni la saisie.
    try {
        regles_ = ReglesCompilees(LireReglesCategories(base_));
    } catch (const ErreurBD &) {
        regles_ = ReglesCompilees();
    } catch (const Refus &) {
        regles_ = ReglesCompilees();
    }
    categories_.clear();
    Instruction c(base_, QStringLiteral("SELECT id FROM Categorie"));
    while (c.step())
        if (!c.estNull(0)) categories_.insert(c.entier(0));
    utilisable_ = LireEtatApprentissage(base_) == EtatApprentissage::Courant;
    if (utilisable_) source_ = std::make_unique<Source>(base_);
}

bool Proposeur::apprisUtilisable() {
    verifierEtat();
    return utilisable_;
}

Proposition Proposeur::proposer(const QString &details, const QString &type, std::optional<std::int64_t> montant,
                                std::int64_t idCompte) {
    verifierEtat();
    Proposition p;
    if (const auto c = regles_.categorie(details, type, montant); c && categories_.contains(*c)) {
        p.idCategorie = c;
        p.confiance = 1;
        p.parRegle = true;
        return p;
    }
    if (!utilisable_ || details.trimmed().isEmpty()) return p;
    return ProposerAppris(*source_, details, type, idCompte, [this](std::int64_t c) { return categories_.contains(c); },
                          categories_.size());
}

ApplicationRegles AppliquerReglesCategories(Base &base) {
    ApplicationRegles compte;
    EcritureBD tr(base);
    TenueApprentissage tenue(base);
    const ReglesCompilees regles(LireReglesCategories(base));
    const std::vector<AffectationRegle> liste = AffectationsDesRegles(base, regles, compte);
    // La condition est redite dans l'écriture : une ligne qui a une catégorie n'est jamais changée.
    Instruction maj(base, QStringLiteral("UPDATE Transactions SET idCategorie = ? WHERE IndexTransaction = ? "
                                         "AND (idCategorie IS NULL OR idCategorie = 0)"));
    for (const AffectationRegle &a : liste) {
        maj.reinitialiser();
        maj.bind(1, a.categorie);
        maj.bind(2, a.index);
        maj.executer();
        tenue.apprendre(a.index);
    }
    tenue.conclure();
    tr.valider();
    return compte;
}

}  // namespace kesmar

// SPDX-License-Identifier: GPL-3.0-or-later
#include "apprentissage.h"

#include "derives.h"

#include "regles.h"
#include "tablesAnnexes.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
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
    const auto garde = [&](std::int64_t c) { return !existe || existe(c); };
    using Comptes = std::map<std::int64_t, double>;
    const auto total = [](const Comptes &n) {
        double t = 0;
        for (const auto &[c, x] : n) t += x;
        return t;
    };
    const auto lire = [&](GenreCle g, const QString &cle) {
        Comptes n;
        for (const VuPour &x : source.lire(g, cle))
            if (garde(x.idCategorie)) n[x.idCategorie] += static_cast<double>(x.nb);
        return n;
    };
    // Le marchand : ses comptes dans ce compte s'il y est connu, sinon dans tout le registre.
    Comptes marchand, duRegistre;
    if (!k.marchand.isEmpty()) {
        for (const VuPour &v : source.lire(GenreCle::Marchand, k.marchand)) {
            if (!garde(v.idCategorie)) continue;
            duRegistre[v.idCategorie] += static_cast<double>(v.nb);
            if (v.idCompte == idCompte) marchand[v.idCategorie] += static_cast<double>(v.nb);
        }
        if (marchand.empty()) marchand = duRegistre;
    }
    // Chaque ligne du marchand a compté pour chacun de ses mots : ses mots ne disent que ce
    // qu'ils ont vu ailleurs, pour que la même ligne ne soit pas comptée deux fois.
    std::vector<Comptes> mots;
    for (const QString &m : k.mots) {
        Comptes n = lire(GenreCle::Mot, m);
        for (auto it = n.begin(); it != n.end();) {
            const auto d = duRegistre.find(it->first);
            if (d != duRegistre.end()) it->second -= d->second;
            it = it->second > 0 ? std::next(it) : n.erase(it);
        }
        if (!n.empty()) mots.push_back(std::move(n));
    }
    const Comptes operation = lire(GenreCle::Operation, k.operation);
    // Les catégories en jeu : celles que l'un des indices a vues.
    std::set<std::int64_t> categories;
    for (const auto &[c, x] : operation) categories.insert(c);
    for (const Comptes &n : mots)
        for (const auto &[c, x] : n) categories.insert(c);
    for (const auto &[c, x] : marchand) categories.insert(c);
    Proposition p;
    if (categories.empty()) return p;
    // Au moins deux : il y a toujours « ailleurs ».
    const double nbCategories =
        static_cast<double>(std::max<std::int64_t>({nbCategoriesRegistre, static_cast<std::int64_t>(categories.size()), 2}));
    const double totalOperation = total(operation);
    std::map<std::int64_t, double> depart;
    for (std::int64_t c : categories) {
        const auto it = operation.find(c);
        depart[c] = ((it == operation.end() ? 0.0 : it->second) + 1.0) / (totalOperation + nbCategories);
    }
    // Le mélange des mots, chacun lissé vers la répartition de départ.
    std::map<std::int64_t, double> parMots;
    double poidsMots = 0;
    for (const Comptes &n : mots) {
        const double t = total(n);
        double meilleur = 0;
        for (const auto &[c, x] : n) meilleur = std::max(meilleur, x);
        const double nettete = meilleur / t;
        const double w = nettete * nettete * t / (t + 1.0);
        poidsMots += w;
        for (std::int64_t c : categories) {
            const auto it = n.find(c);
            parMots[c] += w * ((it == n.end() ? 0.0 : it->second) + kPoidsMot * depart[c]) / (t + kPoidsMot);
        }
    }
    std::map<std::int64_t, double> avantMarchand;
    for (std::int64_t c : categories) avantMarchand[c] = poidsMots > 0 ? parMots[c] / poidsMots : depart[c];
    const double totalMarchand = total(marchand);
    double meilleure = -1;
    for (std::int64_t c : categories) {
        const auto it = marchand.find(c);
        const double q = ((it == marchand.end() ? 0.0 : it->second) + kPoidsMarchand * avantMarchand[c]) /
                         (totalMarchand + kPoidsMarchand);
        if (q > meilleure) {
            meilleure = q;
            p.idCategorie = c;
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

std::vector<VuPour> ApprentissageMemoire::lire(GenreCle g, const QString &cle) {
    const auto it = vus_.constFind(cleInterne(g, cle));
    if (it == vus_.constEnd()) return {};
    std::vector<VuPour> vus;
    for (const VuPour &v : *it)
        if (v.nb > 0) vus.push_back(v);
    return vus;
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
    : base_(base), avancement_(avancement ? std::move(avancement) : base.avancement) {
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
    std::vector<VuPour> lire(GenreCle g, const QString &cle) override {
        const QString k = cleInterne(g, cle);
        if (const auto it = cache_.constFind(k); it != cache_.constEnd()) return *it;
        lecture_.reinitialiser();
        lecture_.bind(1, static_cast<int>(g));
        lecture_.bind(2, cle);
        std::vector<VuPour> vus;
        while (lecture_.step()) vus.push_back({lecture_.entier(0), lecture_.entier(1), lecture_.entier(2)});
        lecture_.reinitialiser();
        if (cache_.size() > 100000) cache_.clear();
        cache_.insert(k, vus);
        return vus;
    }

private:
    Instruction lecture_;
    QHash<QString, std::vector<VuPour>> cache_;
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

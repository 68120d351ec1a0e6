// SPDX-License-Identifier: GPL-3.0-or-later
#include "recherche.h"

#include "modBD.h"
#include "tablesAnnexes.h"

#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace kesmar {

namespace {

const QString kTable = QStringLiteral("kesmar_recherche");
const char *const kDeclencheurs[] = {"kesmar_recherche_apres_ajout", "kesmar_recherche_apres_suppression",
                                     "kesmar_recherche_apres_modification"};

// ---------------------------------------------------------------- le segmenteur de FTS5

fts5_api *apiFts5(sqlite3 *db) {
    fts5_api *api = nullptr;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    sqlite3_bind_pointer(s, 1, reinterpret_cast<void *>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(s);
    sqlite3_finalize(s);
    return api;
}

// Le segmenteur « unicode61 remove_diacritics 2 », celui de l'index : mêmes mots, même pliage.
class Segmenteur {
public:
    static std::unique_ptr<Segmenteur> Creer(sqlite3 *db) {
        fts5_api *api = apiFts5(db);
        if (!api) return nullptr;
        auto s = std::unique_ptr<Segmenteur>(new Segmenteur);
        void *contexte = nullptr;
        if (api->xFindTokenizer(api, "unicode61", &contexte, &s->module_) != SQLITE_OK) return nullptr;
        const char *args[] = {"remove_diacritics", "2"};
        if (s->module_.xCreate(contexte, args, 2, &s->instance_) != SQLITE_OK) {
            s->instance_ = nullptr;
            return nullptr;
        }
        return s;
    }
    ~Segmenteur() {
        if (instance_) module_.xDelete(instance_);
    }
    Segmenteur(const Segmenteur &) = delete;
    Segmenteur &operator=(const Segmenteur &) = delete;

    // f(const char *mot, int n) → vrai pour continuer.
    template <class F>
    void decouper(const char *texte, int n, int drapeaux, F &&f) {
        struct Contexte {
            F *f;
        } ctx{&f};
        module_.xTokenize(instance_, &ctx, drapeaux, texte, n,
                          [](void *p, int, const char *mot, int nMot, int, int) -> int {
                              return (*static_cast<Contexte *>(p)->f)(mot, nMot) ? SQLITE_OK : SQLITE_DONE;
                          });
    }

private:
    Segmenteur() = default;
    fts5_tokenizer module_{};
    Fts5Tokenizer *instance_ = nullptr;
};

// Les mots pliés de la recherche, séparés par des espaces (jamais dans un mot de unicode61).
struct MotsPlies {
    std::vector<std::string> mots;
};

MotsPlies *motsDe(sqlite3_value *v) {
    auto *m = new MotsPlies;
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    int debut = 0;
    for (int i = 0; i <= n; ++i) {
        if (i == n || t[i] == ' ') {
            if (i > debut) m->mots.emplace_back(t + debut, static_cast<std::size_t>(i - debut));
            debut = i + 1;
        }
    }
    return m;
}

// CorrespondMots(details, mots) : 1 si chaque mot commence un mot des détails ; la même
// règle que « "mot"* » dans l'index FTS5.
void fonctionCorrespondMots(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto *mots = static_cast<MotsPlies *>(sqlite3_get_auxdata(ctx, 1));
    if (!mots) {
        mots = motsDe(argv[1]);
        sqlite3_set_auxdata(ctx, 1, mots, [](void *p) { delete static_cast<MotsPlies *>(p); });
        mots = static_cast<MotsPlies *>(sqlite3_get_auxdata(ctx, 1));
        if (!mots) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    const std::size_t nb = mots->mots.size();
    if (nb == 0) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    if (!t) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    std::vector<char> trouves(nb, 0);
    std::size_t restants = nb;
    auto *seg = static_cast<Segmenteur *>(sqlite3_user_data(ctx));
    seg->decouper(t, n, FTS5_TOKENIZE_DOCUMENT, [&](const char *mot, int nMot) {
        for (std::size_t k = 0; k < nb; ++k) {
            if (trouves[k]) continue;
            const std::string &m = mots->mots[k];
            if (static_cast<int>(m.size()) <= nMot && std::memcmp(m.data(), mot, m.size()) == 0) {
                trouves[k] = 1;
                --restants;
            }
        }
        return restants > 0;
    });
    sqlite3_result_int(ctx, restants == 0 ? 1 : 0);
}

// ---------------------------------------------------------------- petites aides

std::optional<std::int64_t> entierExact(const Valeur &v) {
    if (v.estEntier()) return v.versEntier();
    if (v.estReel()) {
        const double d = v.versDouble();
        if (d >= -9.2e18 && d <= 9.2e18 && d == std::trunc(d)) return static_cast<std::int64_t>(d);
        return std::nullopt;
    }
    if (v.estTexte()) {
        bool ok = false;
        const qlonglong n = v.versTexte().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::unordered_map<std::int64_t, QString> lireNoms(Base &base, const QString &table) {
    std::unordered_map<std::int64_t, QString> noms;
    Instruction i(base, QStringLiteral("SELECT id, nom FROM %1").arg(table));
    while (i.step()) {
        const auto id = entierExact(i.colonne(0));
        if (id) noms.emplace(*id, TexteValeur(i.colonne(1)));
    }
    return noms;
}

// AAAA-MM-JJ valide → AAAAMMJJ, sinon 0.
int cleDate(const Valeur &date) {
    if (!date.estTexte()) return 0;
    const QString t = date.versTexte();
    if (t.size() != 10 || !DateValide(t)) return 0;
    int cle = 0;
    for (int i = 0; i < 10; ++i)
        if (i != 4 && i != 7) cle = cle * 10 + (t[i].unicode() - u'0');
    return cle;
}

bool existe(Base &base, const QString &type, const QString &nom) {
    Instruction i(base, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"));
    i.bind(1, type);
    i.bind(2, nom);
    return i.step();
}

// Une écriture : la transaction en cours s'il y en a une (point de sauvegarde), sinon la sienne.
class Ecriture {
public:
    explicit Ecriture(Base &base) : base_(base) {
        if (sqlite3_get_autocommit(base.handle())) tr_.emplace(base);
        else base_.executer(QStringLiteral("SAVEPOINT kesmar_recherche"));
    }
    ~Ecriture() {
        if (fini_ || tr_) return;
        sqlite3_exec(base_.handle(), "ROLLBACK TO kesmar_recherche; RELEASE kesmar_recherche", nullptr, nullptr,
                     nullptr);
    }
    void valider() {
        if (tr_) tr_->valider();
        else base_.executer(QStringLiteral("RELEASE kesmar_recherche"));
        fini_ = true;
    }

private:
    Base &base_;
    std::optional<TransactionBD> tr_;
    bool fini_ = false;
};

void retirerIndex(Base &base, bool table) {
    for (const char *d : kDeclencheurs) base.executer(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(d)));
    if (table) base.executer(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
}

QString texteNombreEntier(const Valeur &v) {
    if (const auto n = entierExact(v)) return QString::number(*n);
    return TexteValeur(v);
}

}  // namespace

// ---------------------------------------------------------------- textes

QString TexteCompteRecherche(const ResultatRecherche &r, const LigneRecherche &l) {
    if (l.idCompte.estNull()) return QStringLiteral("(sans compte)");
    if (const auto id = entierExact(l.idCompte)) {
        const auto it = r.comptes.find(*id);
        if (it != r.comptes.end()) return it->second;
    }
    return QStringLiteral("(compte n° %1 absent)").arg(texteNombreEntier(l.idCompte));
}

QString TexteCategorieRecherche(const ResultatRecherche &r, const LigneRecherche &l) {
    if (l.idCategorie.estNull()) return QString();
    const auto id = entierExact(l.idCategorie);
    if (id && *id == 0) return QString();
    if (id) {
        const auto it = r.categories.find(*id);
        if (it != r.categories.end()) return it->second;
    }
    return QStringLiteral("(catégorie n° %1 absente)").arg(texteNombreEntier(l.idCategorie));
}

QString TexteNombreTrouvees(std::size_t n) {
    // En français, 0 et 1 restent au singulier.
    return n > 1 ? QStringLiteral("%1 transactions trouvées").arg(n) : QStringLiteral("%1 transaction trouvée").arg(n);
}

// ---------------------------------------------------------------- critères

bool LireIntervalleMontant(const QString &texte, std::optional<std::int64_t> &min, std::optional<std::int64_t> &max) {
    min.reset();
    max.reset();
    const QString t = texte.trimmed();
    if (t.isEmpty()) return true;
    QString gauche = t, droite;
    bool intervalle = false;
    qsizetype p = t.indexOf(u'à');
    qsizetype largeur = 1;
    if (p < 0) {
        p = t.indexOf(QStringLiteral(".."));
        largeur = 2;
    }
    if (p >= 0) {
        intervalle = true;
        gauche = t.left(p).trimmed();
        droite = t.mid(p + largeur).trimmed();
    }
    const auto lire = [](const QString &s, std::optional<std::int64_t> &borne) {
        if (s.isEmpty()) return true;
        double d = 0;
        if (!LireMontant(s, d)) return false;
        const Monnaie m = VersMonnaie(d);
        if (!m.valide) return false;
        borne = m.dixMilliemes;
        return true;
    };
    if (!intervalle) {
        if (!lire(gauche, min)) return false;
        max = min;
        return true;
    }
    if (gauche.isEmpty() && droite.isEmpty()) return false;
    if (!lire(gauche, min) || !lire(droite, max)) return false;
    if (min && max && *min > *max) std::swap(min, max);
    return true;
}

QList<QByteArray> MotsRecherche(Base &base, const QString &texte) {
    QList<QByteArray> mots;
    if (texte.trimmed().isEmpty()) return mots;
    auto seg = Segmenteur::Creer(base.handle());
    if (!seg)
        throw ErreurBD(SQLITE_ERROR, QStringLiteral("la recherche demande le module FTS5 de SQLite, "
                                                    "absent de cette version de SQLite"));
    const QByteArray u = texte.toUtf8();
    seg->decouper(u.constData(), static_cast<int>(u.size()), FTS5_TOKENIZE_QUERY, [&](const char *mot, int n) {
        const QByteArray m(mot, n);
        if (!mots.contains(m)) mots << m;
        return true;
    });
    return mots;
}

// ---------------------------------------------------------------- l'index

QString SqlIndexRecherche() {
    // Les déclencheurs retirent d'abord l'ancienne ligne : jamais de conflit de clé, quelle que
    // soit la règle de conflit de l'instruction qui les déclenche (INSERT OR REPLACE…).
    return QStringLiteral(
        "CREATE VIRTUAL TABLE IF NOT EXISTS kesmar_recherche USING fts5("
        "DetailsTransaction, tokenize = 'unicode61 remove_diacritics 2', detail = none, columnsize = 0);\n"
        "CREATE TRIGGER IF NOT EXISTS kesmar_recherche_apres_ajout AFTER INSERT ON Transactions BEGIN\n"
        "  DELETE FROM kesmar_recherche WHERE rowid = new.IndexTransaction;\n"
        "  INSERT INTO kesmar_recherche (rowid, DetailsTransaction) VALUES (new.IndexTransaction, new.DetailsTransaction);\n"
        "END;\n"
        "CREATE TRIGGER IF NOT EXISTS kesmar_recherche_apres_suppression AFTER DELETE ON Transactions BEGIN\n"
        "  DELETE FROM kesmar_recherche WHERE rowid = old.IndexTransaction;\n"
        "END;\n"
        "CREATE TRIGGER IF NOT EXISTS kesmar_recherche_apres_modification "
        "AFTER UPDATE OF IndexTransaction, DetailsTransaction ON Transactions BEGIN\n"
        "  DELETE FROM kesmar_recherche WHERE rowid = old.IndexTransaction;\n"
        "  DELETE FROM kesmar_recherche WHERE rowid = new.IndexTransaction;\n"
        "  INSERT INTO kesmar_recherche (rowid, DetailsTransaction) VALUES (new.IndexTransaction, new.DetailsTransaction);\n"
        "END;\n");
}

EtatIndex EtatIndexRecherche(Base &base) {
    int declencheurs = 0;
    for (const char *d : kDeclencheurs)
        if (existe(base, QStringLiteral("trigger"), QLatin1String(d))) ++declencheurs;
    Instruction t(base, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
    t.bind(1, kTable);
    if (!t.step()) return declencheurs == 0 ? EtatIndex::Absent : EtatIndex::Incomplet;
    const QString sql = t.texte(0);
    // Une table ordinaire du même nom n'est pas la nôtre, même avec la même colonne.
    if (!sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive) ||
        !sql.contains(QLatin1String("fts5"), Qt::CaseInsensitive) ||
        EtatTableAnnexe(base, TableAnnexeNommee(kTable)) != EtatAnnexe::Conforme)
        return EtatIndex::Etranger;
    return declencheurs == 3 ? EtatIndex::Pret : EtatIndex::Incomplet;
}

bool IndexRecherchePossible(Base &base) {
    // Le rowid de l'index est IndexTransaction : il faut que ce soit la clé (alias du rowid).
    const char *type = nullptr;
    int pk = 0;
    if (sqlite3_table_column_metadata(base.handle(), "main", "Transactions", "IndexTransaction", &type, nullptr,
                                      nullptr, &pk, nullptr) != SQLITE_OK)
        return false;
    if (!pk || QByteArray(type ? type : "").compare("INTEGER", Qt::CaseInsensitive) != 0) return false;
    Instruction cles(base, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('Transactions') WHERE pk > 0"));
    cles.step();
    if (cles.entier(0) != 1) return false;
    // Une table WITHOUT ROWID a un index de clé : sa clé n'est pas le rowid.
    Instruction index(base, QStringLiteral("SELECT 1 FROM pragma_index_list('Transactions') WHERE origin = 'pk'"));
    return !index.step();
}

bool CreerIndexRecherche(Base &base, const ProgressionIndex &progression) {
    const EtatIndex etat = EtatIndexRecherche(base);
    if (etat == EtatIndex::Pret) return true;
    if (etat == EtatIndex::Etranger) throw ErreurBD(SQLITE_MISMATCH, MessageTableEtrangere(TableAnnexeNommee(kTable)));
    if (!IndexRecherchePossible(base))
        throw ErreurBD(SQLITE_MISMATCH, QStringLiteral("l'index de recherche ne peut pas être fait : "
                                                       "IndexTransaction n'est pas la clé de la table Transactions"));
    if (!Segmenteur::Creer(base.handle()))
        throw ErreurBD(SQLITE_ERROR, QStringLiteral("l'index de recherche demande le module FTS5 de SQLite, "
                                                    "absent de cette version de SQLite"));
    Ecriture ecriture(base);
    if (etat == EtatIndex::Incomplet) retirerIndex(base, true);
    AssurerTableAnnexe(base, TableAnnexeNommee(kTable));

    Instruction bornes(base, QStringLiteral("SELECT MIN(IndexTransaction), MAX(IndexTransaction), COUNT(*) FROM Transactions"));
    bornes.step();
    const std::int64_t total = bornes.entier(2);
    if (total > 0) {
        const std::int64_t premier = bornes.entier(0), dernier = bornes.entier(1);
        Instruction ins(base, QStringLiteral("INSERT INTO kesmar_recherche (rowid, DetailsTransaction) "
                                             "SELECT IndexTransaction, DetailsTransaction FROM Transactions "
                                             "WHERE IndexTransaction >= ?1 AND IndexTransaction <= ?2"));
        constexpr std::int64_t kPas = 20000;
        std::int64_t fait = 0;
        if (progression && !progression(0, total)) return false;
        for (std::int64_t debut = premier; debut <= dernier;) {
            const std::int64_t fin = dernier - debut < kPas ? dernier : debut + kPas - 1;
            ins.reinitialiser();
            ins.bind(1, debut);
            ins.bind(2, fin);
            ins.executer();
            fait += base.lignesModifiees();
            if (progression && !progression(std::min(fait, total), total)) return false;
            if (fin == dernier) break;
            debut = fin + 1;
        }
        // Un seul segment : les recherches lisent moins.
        base.executer(QStringLiteral("INSERT INTO kesmar_recherche (kesmar_recherche) VALUES ('optimize')"));
    }
    ecriture.valider();
    return true;
}

void SupprimerIndexRecherche(Base &base) {
    const EtatIndex etat = EtatIndexRecherche(base);
    if (etat == EtatIndex::Absent) return;
    Ecriture ecriture(base);
    // Une table étrangère de ce nom n'est pas à nous : seuls nos déclencheurs partent.
    retirerIndex(base, etat != EtatIndex::Etranger);
    ecriture.valider();
}

std::int64_t EcartsIndexRecherche(Base &base) {
    Instruction manquantes(base, QStringLiteral(
                                     "SELECT COUNT(*) FROM Transactions t WHERE NOT EXISTS (SELECT 1 FROM "
                                     "kesmar_recherche r WHERE r.rowid = t.IndexTransaction AND "
                                     "r.DetailsTransaction IS t.DetailsTransaction)"));
    manquantes.step();
    Instruction enTrop(base, QStringLiteral("SELECT COUNT(*) FROM kesmar_recherche r WHERE NOT EXISTS "
                                            "(SELECT 1 FROM Transactions t WHERE t.IndexTransaction = r.rowid)"));
    enTrop.step();
    return manquantes.entier(0) + enTrop.entier(0);
}

// ---------------------------------------------------------------- la recherche

namespace {

ResultatRecherche rechercher(Base &base, const CriteresRecherche &c, bool indexPermis) {
    ResultatRecherche r;
    std::optional<std::int64_t> min, max;
    if (!LireIntervalleMontant(c.montant, min, max)) {
        r.erreurSaisie = QStringLiteral("Le montant n'est pas numérique (un montant, ou un intervalle comme « 100 à 250 »)");
        return r;
    }
    const QString du = c.du.trimmed(), au = c.au.trimmed();
    if (!du.isEmpty() && !DateValide(du)) {
        r.erreurSaisie = QStringLiteral("La date de début n'est pas valide (AAAA-MM-JJ)");
        return r;
    }
    if (!au.isEmpty() && !DateValide(au)) {
        r.erreurSaisie = QStringLiteral("La date de fin n'est pas valide (AAAA-MM-JJ)");
        return r;
    }
    const QList<QByteArray> mots = MotsRecherche(base, c.mots);
    if (mots.isEmpty() && !min && !max && du.isEmpty() && au.isEmpty() && !c.idCompte && !c.idCategorie) {
        r.sansCritere = true;
        return r;
    }

    const bool parIndex = indexPermis && !mots.isEmpty() && EtatIndexRecherche(base) == EtatIndex::Pret;
    r.parIndex = parIndex;
    r.balayage = !mots.isEmpty() && !parIndex;
    // Avec l'index, les autres critères ne servent qu'à trier les lignes qu'il donne (« + » :
    // pas d'index pour eux) ; sans mots, les index des dates et des comptes servent.
    const QString plus = parIndex ? QStringLiteral("+") : QString();
    QString sql = QStringLiteral(
        "SELECT IndexTransaction, DateTransaction, TypeTransaction, MontantTransaction, DetailsTransaction, "
        "idCompte, idCategorie, MontantSigne(TypeTransaction, MontantTransaction) FROM Transactions WHERE 1");
    QByteArray motsJoints;
    for (const QByteArray &m : mots) {
        if (!motsJoints.isEmpty()) motsJoints += ' ';
        motsJoints += m;
    }
    if (parIndex)
        sql += QStringLiteral(" AND IndexTransaction IN (SELECT rowid FROM kesmar_recherche WHERE kesmar_recherche MATCH ?)");
    if (min) sql += QStringLiteral(" AND DixMilliemes(MontantTransaction) >= ?");
    if (max) sql += QStringLiteral(" AND DixMilliemes(MontantTransaction) <= ?");
    if (!du.isEmpty()) sql += QStringLiteral(" AND %1DateTransaction >= ?").arg(plus);
    if (!au.isEmpty()) sql += QStringLiteral(" AND %1DateTransaction <= ?").arg(plus);
    if (c.idCompte) sql += QStringLiteral(" AND %1idCompte = ?").arg(plus);
    if (c.idCategorie) {
        if (*c.idCategorie == 0) sql += QStringLiteral(" AND (idCategorie IS NULL OR idCategorie = 0)");
        else sql += QStringLiteral(" AND %1idCategorie = ?").arg(plus);
    }
    // Le découpage des détails en dernier : il ne coûte que pour les lignes qui restent.
    if (r.balayage) sql += QStringLiteral(" AND CorrespondMots(DetailsTransaction, ?)");

    Instruction i(base, sql);
    // Les paramètres, dans l'ordre où ils paraissent.
    int p = 1;
    const auto suivant = [&]() { return p++; };
    if (parIndex) {
        QStringList requete;
        for (const QByteArray &m : mots) {
            QString t = QString::fromUtf8(m);
            t.replace(u'"', QStringLiteral("\"\""));
            requete << u'"' + t + QStringLiteral("\"*");
        }
        i.bind(suivant(), requete.join(u' '));
    }
    if (min) i.bind(suivant(), *min);
    if (max) i.bind(suivant(), *max);
    if (!du.isEmpty()) i.bind(suivant(), du);
    if (!au.isEmpty()) i.bind(suivant(), au);
    if (c.idCompte) i.bind(suivant(), *c.idCompte);
    if (c.idCategorie && *c.idCategorie != 0) i.bind(suivant(), *c.idCategorie);
    if (r.balayage) i.bind(suivant(), QString::fromUtf8(motsJoints));

    const int cleDu = du.isEmpty() ? 0 : cleDate(Valeur(du));
    const int cleAu = au.isEmpty() ? std::numeric_limits<int>::max() : cleDate(Valeur(au));
    const bool bornesDates = !du.isEmpty() || !au.isEmpty();
    struct Cle {
        int date;
        int index;
        std::size_t position;
    };
    std::vector<Cle> cles;
    std::vector<LigneRecherche> lues;
    while (i.step()) {
        const Valeur index = i.colonne(0);
        const auto cle = entierExact(index);
        // Une clé qui n'est pas un entier de 32 bits ne se rouvrirait pas sans toucher une autre ligne.
        if (!cle || *cle < std::numeric_limits<int>::min() || *cle > std::numeric_limits<int>::max()) continue;
        LigneRecherche l;
        l.indexTransaction = static_cast<int>(*cle);
        l.date = i.colonne(1);
        const int d = cleDate(l.date);
        l.dateValide = d != 0;
        // La comparaison en SQL est celle des textes ; la date doit aussi être une vraie date.
        if (bornesDates && (!l.dateValide || d < cleDu || d > cleAu)) continue;
        l.type = i.colonne(2);
        l.montant = i.colonne(3);
        l.details = i.colonne(4);
        l.idCompte = i.colonne(5);
        l.idCategorie = i.colonne(6);
        l.signeNull = i.estNull(7);
        if (!l.signeNull) {
            l.signe = i.entier(7);
            if (r.totalValide && __builtin_add_overflow(r.total, l.signe, &r.total)) r.totalValide = false;
        }
        cles.push_back({d, l.indexTransaction, lues.size()});
        lues.push_back(std::move(l));
    }
    // La plus récente d'abord ; à date égale, la plus grande clé ; sans date valide, à la fin.
    std::sort(cles.begin(), cles.end(), [](const Cle &a, const Cle &b) {
        if ((a.date != 0) != (b.date != 0)) return a.date != 0;
        if (a.date != b.date) return a.date > b.date;
        return a.index > b.index;
    });
    r.lignes.reserve(lues.size());
    for (const Cle &k : cles) r.lignes.push_back(std::move(lues[k.position]));
    r.comptes = lireNoms(base, QStringLiteral("Compte"));
    r.categories = lireNoms(base, QStringLiteral("Categorie"));
    return r;
}

}  // namespace

ResultatRecherche Rechercher(Base &base, const CriteresRecherche &c) {
    try {
        return rechercher(base, c, true);
    } catch (const ErreurBD &e) {
        // Un index que FTS5 refuse de lire (abîmé, ou une requête qu'il n'accepte pas) ne doit
        // pas empêcher de chercher : la même règle, ligne par ligne.
        if (EtatIndexRecherche(base) != EtatIndex::Pret) throw;
        return rechercher(base, c, false);
    }
}

std::int64_t NombreTransactions(Base &base) {
    Instruction i(base, QStringLiteral("SELECT COUNT(*) FROM Transactions"));
    i.step();
    return i.entier(0);
}

void EnregistrerFonctionsRecherche(sqlite3 *db) {
    auto seg = Segmenteur::Creer(db);
    if (!seg) return;  // sans FTS5, la recherche le dira elle-même
    sqlite3_create_function_v2(db, "CorrespondMots", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, seg.release(),
                               fonctionCorrespondMots, nullptr, nullptr,
                               [](void *p) { delete static_cast<Segmenteur *>(p); });
}

}  // namespace kesmar

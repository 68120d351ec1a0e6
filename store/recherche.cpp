// SPDX-License-Identifier: GPL-3.0-or-later
#include "recherche.h"

#include "modBD.h"
#include "tablesAnnexes.h"

#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace kesmar {

namespace {

const QString kTable = QStringLiteral("kesmar_recherche");
const QString kTableCles = QStringLiteral("kesmar_recherche_cles");
const char *const kDeclencheurs[] = {"kesmar_recherche_apres_ajout", "kesmar_recherche_apres_remplacement",
                                     "kesmar_recherche_apres_suppression", "kesmar_recherche_apres_modification",
                                     "kesmar_recherche_apres_montant"};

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
    RetirerEcritureGroupeeInutile(base);
    if (table) {
        base.executer(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
        base.executer(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTableCles));
    }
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

namespace {

// La clé d'ordre de l'index (son rowid) : le jour AAAAMMJJ (0 sans date valide) dans les 32 bits
// du haut, IndexTransaction décalé de 2^31 dans ceux du bas. L'ordre des rowid est donc celui de
// l'affichage (la plus récente d'abord en les lisant à rebours, les lignes sans date à la fin) et
// une plage de dates est une plage de rowid. Écrite en SQL de base (date(), substr) : les
// déclencheurs tournent aussi dans les autres programmes, qui n'ont pas nos fonctions. Une date
// est valide si date(…, '+0 days') la rend telle quelle (AAAA-MM-JJ, jour qui existe : sans
// modificateur, date() rend aussi un 30 février) et si l'année est ≥ 1, la règle de DateValide.
QString jour(const QString &t) {
    return QStringLiteral("(CASE WHEN date(%1DateTransaction, '+0 days') IS %1DateTransaction AND %1DateTransaction >= "
                          "'0001' THEN CAST(substr(%1DateTransaction, 1, 4) || substr(%1DateTransaction, 6, 2) || "
                          "substr(%1DateTransaction, 9, 2) AS INTEGER) ELSE 0 END)")
        .arg(t);
}

QString cleOrdre(const QString &jour, const QString &t) {
    return QStringLiteral("(%1 * 4294967296 + %2IndexTransaction + 2147483648)").arg(jour, t);
}
QString cleOrdre(const QString &t) { return cleOrdre(jour(t), t); }

// Le sens d'un montant : 1 pour un dépôt, -1 pour un retrait, Null pour un autre type (un
// texte égal seulement : un blob ou un nombre n'est pas un type). Gardé en petit entier.
QString sens(const QString &t) {
    return QStringLiteral("(CASE %1TypeTransaction WHEN '%2' THEN 1 WHEN '%3' THEN -1 END)").arg(t, kDepot, kRetrait);
}

// Le montant en dix-millièmes, comme DixMilliemes le donne (arrondi à égalité vers le pair), en
// SQL de base : v = montant × 10000 (le même produit de doubles), t = v tronqué ; v − t est
// exact tant que |v| < 2^52, et le reste se décide sans arrondi. Au-delà (ou pour une valeur qui
// n'est pas un nombre), Null : la lecture reprend alors la fonction du programme sur la ligne.
QString dixMilliemes(const QString &t) {
    const QString v = QStringLiteral("(%1MontantTransaction * 10000.0)").arg(t);
    const QString tronque = QStringLiteral("CAST(%1 AS INTEGER)").arg(v);
    const QString reste = QStringLiteral("(%1 - %2)").arg(v, tronque);
    return QStringLiteral("(CASE WHEN typeof(%1MontantTransaction) IN ('integer', 'real') AND abs(%2) < 4503599627370496.0 "
                          "THEN %3 + CASE WHEN %4 > 0.5 THEN 1 WHEN %4 < -0.5 THEN -1 WHEN abs(%4) = 0.5 THEN %3 % 2 "
                          "ELSE 0 END END)")
        .arg(t, v, tronque, reste);
}

// Lus dans la table des clés « c » : le montant en dix-millièmes et le montant signé ; une ligne
// dont le montant n'y est pas (Null) les prend dans Transactions, par les fonctions du programme.
QString montantCles() {
    return QStringLiteral("COALESCE(c.Montant, (SELECT DixMilliemes(MontantTransaction) FROM Transactions WHERE "
                          "IndexTransaction = c.IndexTransaction))");
}
QString montantSigneCles() {
    return QStringLiteral("CASE WHEN c.Montant IS NOT NULL THEN c.Sens * c.Montant ELSE (SELECT "
                          "MontantSigne(TypeTransaction, MontantTransaction) FROM Transactions WHERE IndexTransaction = "
                          "c.IndexTransaction) END");
}

// Seules les clés de 32 bits entrent dans l'index (les autres ne se rouvriraient pas, la
// recherche ne les montre pas).
QString cleIndexable(const QString &t) {
    return QStringLiteral("%1IndexTransaction BETWEEN -2147483648 AND 2147483647").arg(t);
}

// IndexTransaction d'un rowid de l'index.
const QString kCleDeRowid = QStringLiteral("((f.rowid & 4294967295) - 2147483648)");

// Les déclencheurs de l'index, (nom, texte CREATE TRIGGER IF NOT EXISTS … END).
// kesmar_recherche_cles garde, par transaction, le jour de sa ligne d'index (une écriture « OR
// REPLACE » efface l'ancienne ligne sans déclencheur : sa date, donc sa clé d'ordre, ne se
// retrouve que là) et, en petit, les colonnes des filtres et de la somme.
// Un ajout ordinaire n'exécute qu'une instruction qui lise l'index (chacune coûte autant que
// l'écriture de la ligne) : il écrit sa ligne si la table des clés n'en a pas pour lui. Sinon
// (ancienne ligne remplacée sans déclencheur), le déclencheur de remplacement efface l'ancienne
// et écrit la nouvelle. Le résultat ne dépend pas de l'ordre des deux ; créé après, celui du
// remplacement passe d'abord avec SQLite, et l'ajout ordinaire ne fait qu'une lecture de plus.
// L'ajout ordinaire efface d'abord ce qui occuperait sa place dans l'index (index abîmé : jamais
// de conflit de clé) ; cette lecture de la table FTS5 le fait aussi se relever d'une écriture
// manquée sur le disque (sans elle, FTS5 ne lit sa structure qu'à la validation et, si celle-ci
// échoue, la connexion reste en erreur : vu par tst_fautes).
// Dans leur forme d'aujourd'hui (groupee), les deux déclencheurs d'ajout ne font rien pendant
// une écriture groupée (TableEcritureGroupee), qui fait leur travail d'un coup
// (SqlAjoutsGroupesIndexRecherche) ; l'ancienne forme, sans cette condition, reste reconnue :
// un fichier qui l'a garde son index, ses imports passent ligne à ligne.
std::vector<std::pair<QString, QString>> declencheursIndex(bool groupee = true) {
    const QString hors = groupee ? SqlHorsEcritureGroupee() + QStringLiteral(" AND ") : QString();
    const QString k = cleOrdre(QStringLiteral("new.")), indexable = cleIndexable(QStringLiteral("new."));
    const QString ancienne = QStringLiteral(
        "  DELETE FROM kesmar_recherche WHERE rowid = (SELECT %1 FROM kesmar_recherche_cles WHERE "
        "IndexTransaction = %2.IndexTransaction);\n");
    const QString cleDesCles = cleOrdre(QStringLiteral("Jour"), QString());
    const QString place = ancienne.arg(cleDesCles, QStringLiteral("new")) +
                          QStringLiteral("  DELETE FROM kesmar_recherche WHERE rowid = %1;\n"
                                         "  DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = new.IndexTransaction;\n")
                              .arg(k);
    const QString valeurs = QStringLiteral("new.IndexTransaction, %1, %2, %3, new.idCompte, new.idCategorie")
                                .arg(jour(QStringLiteral("new.")), sens(QStringLiteral("new.")),
                                     dixMilliemes(QStringLiteral("new.")));
    const QString aSesCles =
        QStringLiteral("EXISTS (SELECT 1 FROM kesmar_recherche_cles WHERE IndexTransaction = new.IndexTransaction)");
    return {
        {QStringLiteral("kesmar_recherche_apres_ajout"),
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS kesmar_recherche_apres_ajout AFTER INSERT ON Transactions WHEN %5%1 BEGIN\n"
                        "  DELETE FROM kesmar_recherche WHERE rowid = %2 AND NOT %3;\n"
                        "  INSERT INTO kesmar_recherche (rowid, DetailsTransaction) SELECT %2, "
                        "new.DetailsTransaction WHERE NOT %3;\n"
                        "  INSERT INTO kesmar_recherche_cles SELECT %4 WHERE NOT %3;\n"
                        "END")
             .arg(indexable, k, aSesCles, valeurs, hors)},
        {QStringLiteral("kesmar_recherche_apres_remplacement"),
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS kesmar_recherche_apres_remplacement AFTER INSERT ON Transactions "
                        "WHEN %3%1 AND %2 BEGIN\n")
                 .arg(indexable, aSesCles, hors) +
             ancienne.arg(cleDesCles, QStringLiteral("new")) +
             QStringLiteral("  DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = new.IndexTransaction;\n"
                            "  INSERT OR REPLACE INTO kesmar_recherche (rowid, DetailsTransaction) VALUES (%1, "
                            "new.DetailsTransaction);\n"
                            "  INSERT INTO kesmar_recherche_cles VALUES (%2);\n"
                            "END")
                 .arg(k, valeurs)},
        {QStringLiteral("kesmar_recherche_apres_suppression"),
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS kesmar_recherche_apres_suppression AFTER DELETE ON Transactions BEGIN\n") +
             ancienne.arg(cleDesCles, QStringLiteral("old")) +
             QStringLiteral("  DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = old.IndexTransaction;\n"
                            "END")},
        {QStringLiteral("kesmar_recherche_apres_modification"),
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS kesmar_recherche_apres_modification "
                        "AFTER UPDATE OF IndexTransaction, DateTransaction, DetailsTransaction ON Transactions BEGIN\n") +
             ancienne.arg(cleDesCles, QStringLiteral("old")) +
             QStringLiteral("  DELETE FROM kesmar_recherche_cles WHERE IndexTransaction = old.IndexTransaction;\n") + place +
             QStringLiteral("  INSERT INTO kesmar_recherche_cles SELECT %1 WHERE %3;\n"
                            "  INSERT INTO kesmar_recherche (rowid, DetailsTransaction) SELECT %2, new.DetailsTransaction "
                            "WHERE %3;\n"
                            "END")
                 .arg(valeurs, k, indexable)},
        // Un montant, un type, un compte ou une catégorie changé : l'index des mots ne bouge pas.
        {QStringLiteral("kesmar_recherche_apres_montant"),
         QStringLiteral("CREATE TRIGGER IF NOT EXISTS kesmar_recherche_apres_montant "
                        "AFTER UPDATE OF TypeTransaction, MontantTransaction, idCompte, idCategorie ON Transactions BEGIN\n"
                        "  UPDATE kesmar_recherche_cles SET Sens = %1, Montant = %2, "
                        "idCompte = new.idCompte, idCategorie = new.idCategorie "
                        "WHERE IndexTransaction = new.IndexTransaction;\n"
                        "END")
             .arg(sens(QStringLiteral("new.")), dixMilliemes(QStringLiteral("new.")))},
    };
}

// Le texte qu'en garde sqlite_master.
QString texteGarde(QString texte) {
    return texte.replace(QStringLiteral("CREATE TRIGGER IF NOT EXISTS "), QStringLiteral("CREATE TRIGGER "));
}

}  // namespace

std::vector<std::pair<QString, QString>> DeclencheursIndexRecherche(bool groupee) {
    std::vector<std::pair<QString, QString>> d = declencheursIndex(groupee);
    for (auto &[nom, texte] : d) texte = texteGarde(texte);
    return d;
}

QStringList SqlAjoutsGroupesIndexRecherche() {
    // Les lignes ?1 à ?2 que les déclencheurs d'ajout ont laissées : ce que chacun aurait fait,
    // dans le même ordre. Une ancienne ligne des clés à la même clé (écriture « OR REPLACE »
    // passée sans déclencheur) part avec sa ligne d'index, puis ce qui occuperait la place des
    // nouvelles lignes dans l'index (index abîmé), puis les lignes des clés et de l'index, dans
    // l'ordre des rowid (FTS5 les écrit d'un trait).
    // Seules les clés de 32 bits entrent dans l'index : les bornes y sont ramenées (une condition
    // à part sur la clé ferait parcourir à SQLite tout l'intervalle des clés de 32 bits).
    const QString t = QStringLiteral("t."),
                  lignes = QStringLiteral(" FROM Transactions AS t WHERE t.IndexTransaction BETWEEN max(?1, -2147483648) "
                                          "AND min(?2, 2147483647)");
    return {
        QStringLiteral("DELETE FROM kesmar_recherche WHERE rowid IN (SELECT %1 FROM kesmar_recherche_cles WHERE "
                       "IndexTransaction BETWEEN ?1 AND ?2)")
            .arg(cleOrdre(QStringLiteral("Jour"), QString())),
        QStringLiteral("DELETE FROM kesmar_recherche_cles WHERE IndexTransaction BETWEEN ?1 AND ?2"),
        QStringLiteral("DELETE FROM kesmar_recherche WHERE rowid IN (SELECT %1").arg(cleOrdre(t)) + lignes + u')',
        QStringLiteral("INSERT INTO kesmar_recherche_cles SELECT t.IndexTransaction, %1, %2, %3, t.idCompte, t.idCategorie")
                .arg(jour(t), sens(t), dixMilliemes(t)) +
            lignes + QStringLiteral(" ORDER BY t.IndexTransaction"),
        QStringLiteral("INSERT INTO kesmar_recherche (rowid, DetailsTransaction) SELECT Cle, DetailsTransaction FROM "
                       "(SELECT %1 AS Cle, t.DetailsTransaction AS DetailsTransaction")
                .arg(cleOrdre(t)) +
            lignes + QStringLiteral(") ORDER BY Cle"),
    };
}

QString SqlIndexRecherche() {
    // Les déclencheurs d'abord (leurs tables ne sont cherchées qu'à leur premier usage) : les
    // longs textes du schéma prennent leurs pages avant celles des tables, pas en fin de fichier.
    // La table de l'écriture groupée avant eux : ils la lisent.
    QString sql = SqlTableEcritureGroupee() + u'\n';
    for (const auto &d : declencheursIndex()) sql += d.second + QStringLiteral(";\n");
    sql += QStringLiteral(
        "CREATE VIRTUAL TABLE IF NOT EXISTS kesmar_recherche USING fts5("
        "DetailsTransaction, tokenize = 'unicode61 remove_diacritics 2', detail = none, columnsize = 0);\n"
        "CREATE TABLE IF NOT EXISTS kesmar_recherche_cles (IndexTransaction INTEGER PRIMARY KEY, "
        "Jour INTEGER NOT NULL, Sens INTEGER, Montant INTEGER, idCompte, idCategorie);\n");
    return sql;
}

EtatIndex EtatIndexRecherche(Base &base) {
    // Un déclencheur d'un autre texte (une ancienne forme de l'index, dont les rowid n'étaient
    // pas les clés d'ordre) ne compte pas : l'index est à refaire.
    // L'ancienne forme des déclencheurs d'ajout (sans l'écriture groupée) compte : elle tient
    // l'index aussi juste, ligne à ligne.
    int declencheurs = 0, presents = 0;
    bool groupes = false;
    // Faits une fois : chaque recherche demande cet état.
    static const auto anciens = DeclencheursIndexRecherche(false);
    static const auto actuels = DeclencheursIndexRecherche(true);
    for (std::size_t k = 0; k < actuels.size(); ++k) {
        Instruction d(base, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"));
        d.bind(1, actuels[k].first);
        if (!d.step()) continue;
        ++presents;
        const QString sql = d.texte(0);
        const bool actuel = sql == actuels[k].second;
        if (actuel || sql == anciens[k].second) ++declencheurs;
        groupes = groupes || (actuel && actuels[k].second != anciens[k].second);
    }
    // Sans sa table, un déclencheur qui la lit ferait échouer chaque ajout.
    if (groupes && EtatTableAnnexe(base, TableEcritureGroupee()) == EtatAnnexe::Absente) return EtatIndex::Incomplet;
    // Une table des clés faite par un autre n'est pas à nous : jamais effacée.
    const EtatAnnexe cles = EtatTableAnnexe(base, TableAnnexeNommee(kTableCles));
    if (cles == EtatAnnexe::Etrangere) return EtatIndex::Etranger;
    Instruction t(base, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
    t.bind(1, kTable);
    if (!t.step()) return presents == 0 && cles == EtatAnnexe::Absente ? EtatIndex::Absent : EtatIndex::Incomplet;
    const QString sql = t.texte(0);
    // Une table ordinaire du même nom n'est pas la nôtre, même avec la même colonne.
    if (!sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive) ||
        !sql.contains(QLatin1String("fts5"), Qt::CaseInsensitive) ||
        EtatTableAnnexe(base, TableAnnexeNommee(kTable)) != EtatAnnexe::Conforme)
        return EtatIndex::Etranger;
    if (cles == EtatAnnexe::Absente) return EtatIndex::Incomplet;
    return declencheurs == static_cast<int>(actuels.size()) ? EtatIndex::Pret : EtatIndex::Incomplet;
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

    Instruction bornes(base, QStringLiteral("SELECT MIN(IndexTransaction), MAX(IndexTransaction), COUNT(*) FROM "
                                            "Transactions WHERE %1").arg(cleIndexable(QString())));
    bornes.step();
    const std::int64_t total = bornes.entier(2);
    if (total > 0) {
        const std::int64_t premier = bornes.entier(0), dernier = bornes.entier(1);
        // Par tranches de clés, chacune dans l'ordre des rowid de l'index (FTS5 écrit d'un trait
        // des rowid croissants).
        const QString tranche = QStringLiteral(" FROM Transactions WHERE IndexTransaction >= ?1 AND IndexTransaction <= ?2");
        Instruction cles(base, QStringLiteral("INSERT INTO kesmar_recherche_cles SELECT IndexTransaction, %1, %2, %3, "
                                              "idCompte, idCategorie")
                                   .arg(jour(QString()), sens(QString()), dixMilliemes(QString())) + tranche);
        Instruction ins(base, QStringLiteral("INSERT INTO kesmar_recherche (rowid, DetailsTransaction) SELECT Cle, "
                                             "DetailsTransaction FROM (SELECT %1 AS Cle, DetailsTransaction")
                                      .arg(cleOrdre(QString())) +
                                  tranche + QStringLiteral(") ORDER BY Cle"));
        constexpr std::int64_t kPas = 20000;
        std::int64_t fait = 0;
        if (progression && !progression(0, total)) return false;
        for (std::int64_t debut = premier; debut <= dernier;) {
            const std::int64_t fin = dernier - debut < kPas ? dernier : debut + kPas - 1;
            for (Instruction *i : {&cles, &ins}) {
                i->reinitialiser();
                i->bind(1, debut);
                i->bind(2, fin);
                i->executer();
            }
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
    // À jour si et seulement si : chaque transaction indexable a sa ligne des clés, juste, et sa
    // ligne d'index à sa clé d'ordre, avec ses détails ; aucune ligne des clés sans transaction ;
    // autant de lignes d'index que de transactions indexables.
    Instruction manquantes(
        base, QStringLiteral("SELECT COUNT(*) FROM Transactions t WHERE %1 AND NOT EXISTS (SELECT 1 FROM "
                             "kesmar_recherche_cles c JOIN kesmar_recherche r ON r.rowid = %2 WHERE "
                             "c.IndexTransaction = t.IndexTransaction AND c.Jour = %3 AND c.Sens IS %4 AND "
                             "c.Montant IS %5 AND c.idCompte IS t.idCompte AND "
                             "c.idCategorie IS t.idCategorie AND r.DetailsTransaction IS t.DetailsTransaction)")
                  .arg(cleIndexable(QStringLiteral("t.")), cleOrdre(QStringLiteral("c.Jour"), QStringLiteral("c.")),
                       jour(QStringLiteral("t.")), sens(QStringLiteral("t.")), dixMilliemes(QStringLiteral("t."))));
    manquantes.step();
    Instruction enTrop(base, QStringLiteral("SELECT COUNT(*) FROM kesmar_recherche_cles c WHERE NOT EXISTS "
                                            "(SELECT 1 FROM Transactions t WHERE t.IndexTransaction = c.IndexTransaction)"));
    enTrop.step();
    Instruction indexables(base, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE %1").arg(cleIndexable(QString())));
    indexables.step();
    Instruction lignes(base, QStringLiteral("SELECT COUNT(*) FROM kesmar_recherche"));
    lignes.step();
    return manquantes.entier(0) + enTrop.entier(0) + std::max<std::int64_t>(0, lignes.entier(0) - indexables.entier(0));
}

// ---------------------------------------------------------------- la recherche

// Une recherche par l'index : la requête des lignes, lue par morceaux à rebours des rowid.
struct SuiteRecherche {
    QString sql;                        // ?1 MATCH, ?2 et ?3 bornes des rowid, ?4 LIMIT, puis les filtres
    QString requete;                    // l'expression FTS5
    std::int64_t bas = 0, haut = 0;     // rowid permis ; haut descend à chaque morceau lu
    std::optional<std::int64_t> min, max;
    std::optional<int> idCompte, idCategorie;  // idCategorie 0 : écrit dans le SQL, pas lié
};

namespace {

// Une ligne lue (colonnes à partir de « premiere » : IndexTransaction, date, type, montant,
// détails, compte, catégorie, montant signé) ; faux pour une clé qui n'est pas un entier de
// 32 bits (elle ne se rouvrirait pas sans toucher une autre ligne).
bool lireLigne(Instruction &i, int premiere, LigneRecherche &l) {
    const auto cle = entierExact(i.colonne(premiere));
    if (!cle || *cle < std::numeric_limits<int>::min() || *cle > std::numeric_limits<int>::max()) return false;
    l.indexTransaction = static_cast<int>(*cle);
    l.date = i.colonne(premiere + 1);
    l.dateValide = cleDate(l.date) != 0;
    l.type = i.colonne(premiere + 2);
    l.montant = i.colonne(premiere + 3);
    l.details = i.colonne(premiere + 4);
    l.idCompte = i.colonne(premiere + 5);
    l.idCategorie = i.colonne(premiere + 6);
    l.signeNull = i.estNull(premiere + 7);
    if (!l.signeNull) l.signe = i.entier(premiere + 7);
    return true;
}

// Au-delà, un mot se cherche comme préfixe par FTS5 lui-même plutôt que par ses termes.
constexpr int kTermesParMot = 16;

// L'expression FTS5 : chaque mot doit commencer un mot des détails. Un préfixe « "mot"* » oblige
// FTS5 à fusionner en mémoire toute la liste des lignes avant d'en rendre une ; les termes de
// l'index qui commencent par le mot, joints par OR, se lisent au fil de l'eau (et à rebours).
// Vide si un mot ne commence aucun terme de l'index : rien n'est trouvé. « probables » : un
// majorant des lignes trouvées (le mot le plus rare, ses termes comptés par l'index).
QString requeteIndex(Base &base, const QList<QByteArray> &mots, std::int64_t &probables) {
    probables = std::numeric_limits<std::int64_t>::max();
    const auto guillemets = [](const QByteArray &m) {
        QString t = QString::fromUtf8(m);
        t.replace(u'"', QStringLiteral("\"\""));
        return u'"' + t + u'"';
    };
    bool vocabulaire = true;
    try {
        // Table temporaire : rien n'est écrit dans le fichier.
        base.executer(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.kesmar_recherche_termes "
                                     "USING fts5vocab(main, kesmar_recherche, 'row')"));
    } catch (const ErreurBD &) {
        vocabulaire = false;
    }
    QStringList parties;
    for (const QByteArray &m : mots) {
        QStringList termes;
        bool prefixe = !vocabulaire;
        if (vocabulaire) {
            // U+10FFFF : plus grand que tout ce qui peut suivre le mot dans un terme de unicode61.
            Instruction t(base, QStringLiteral("SELECT term, doc FROM temp.kesmar_recherche_termes WHERE term >= ?1 "
                                               "AND term <= ?2 LIMIT %1").arg(kTermesParMot + 1));
            const QString debut = QString::fromUtf8(m);
            t.bind(1, debut);
            t.bind(2, debut + QString::fromUcs4(U"\U0010FFFF", 1));
            std::int64_t lignes = 0;
            while (t.step()) {
                const QByteArray terme = t.texte(0).toUtf8();
                if (!terme.startsWith(m)) continue;
                termes << guillemets(terme);
                lignes += t.entier(1);
            }
            if (termes.size() > kTermesParMot) prefixe = true;
            else if (termes.isEmpty()) return QString();
            else probables = std::min(probables, lignes);
        }
        if (prefixe) parties << guillemets(m) + u'*';
        else parties << (termes.size() == 1 ? termes.first() : u'(' + termes.join(QStringLiteral(" OR ")) + u')');
    }
    return parties.join(u' ');
}

void lierFiltres(Instruction &i, const SuiteRecherche &s) {
    if (s.min) i.bind(5, *s.min);
    if (s.max) i.bind(6, *s.max);
    if (s.idCompte) i.bind(7, *s.idCompte);
    if (s.idCategorie && *s.idCategorie != 0) i.bind(8, *s.idCategorie);
}

// Les lignes suivantes de la suite, au plus n (0 : toutes) ; la suite est oubliée à la fin.
std::vector<LigneRecherche> lireMorceau(Base &base, ResultatRecherche &r, std::size_t n) {
    std::vector<LigneRecherche> lues;
    if (!r.suite) return lues;
    SuiteRecherche &s = *r.suite;
    Instruction i(base, s.sql);
    i.bind(1, s.requete);
    i.bind(2, s.bas);
    i.bind(3, s.haut);
    i.bind(4, n == 0 ? std::int64_t(-1) : static_cast<std::int64_t>(n));
    lierFiltres(i, s);
    std::size_t vues = 0;
    std::int64_t dernier = s.haut;
    while (i.step()) {
        ++vues;
        dernier = i.entier(0);
        LigneRecherche l;
        if (lireLigne(i, 1, l)) lues.push_back(std::move(l));
    }
    if (n == 0 || vues < n || dernier <= s.bas) r.suite.reset();
    else s.haut = dernier - 1;
    return lues;
}

// Sans date valide, la clé d'ordre est sous 2^32.
constexpr std::int64_t k32 = std::int64_t(1) << 32;

// Une lecture d'un seul tenant : toutes les requêtes d'une recherche voient le même état du
// fichier. Dans une transaction déjà ouverte, rien à faire.
class Lecture {
public:
    explicit Lecture(Base &base) : base_(base) {
        if (!sqlite3_get_autocommit(base.handle())) return;
        base.executer(QStringLiteral("BEGIN"));
        ouverte_ = true;
    }
    ~Lecture() {
        if (ouverte_ && sqlite3_exec(base_.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(base_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Lecture(const Lecture &) = delete;
    Lecture &operator=(const Lecture &) = delete;

private:
    Base &base_;
    bool ouverte_ = false;
};

// Par l'index : les bornes des dates sont des bornes de rowid, les autres filtres lisent la
// petite table des clés, les lignes montrées seules lisent Transactions. Le nombre et la somme
// viennent d'un agrégat à part, sans Transactions.
void rechercherParIndex(Base &base, ResultatRecherche &r, const QList<QByteArray> &mots, const CriteresRecherche &c,
                        std::optional<std::int64_t> min, std::optional<std::int64_t> max, const QString &du,
                        const QString &au, std::size_t premieres) {
    auto s = std::make_shared<SuiteRecherche>();
    std::int64_t probables = 0;
    s->requete = requeteIndex(base, mots, probables);
    if (s->requete.isEmpty()) return;  // un mot que l'index ne connaît pas : rien
    // Sans date valide, la clé d'ordre est sous 2^32 : une borne de date les écarte.
    const bool bornes = !du.isEmpty() || !au.isEmpty();
    s->bas = bornes ? std::max<std::int64_t>(1, du.isEmpty() ? 0 : cleDate(Valeur(du))) * k32 : 0;
    s->haut = au.isEmpty() ? std::numeric_limits<std::int64_t>::max() : cleDate(Valeur(au)) * k32 + (k32 - 1);
    s->min = min;
    s->max = max;
    s->idCompte = c.idCompte;
    s->idCategorie = c.idCategorie;
    QString filtres;
    if (min) filtres += QStringLiteral(" AND %1 >= ?5").arg(montantCles());
    if (max) filtres += QStringLiteral(" AND %1 <= ?6").arg(montantCles());
    if (c.idCompte) filtres += QStringLiteral(" AND c.idCompte = ?7");
    if (c.idCategorie) {
        if (*c.idCategorie == 0) filtres += QStringLiteral(" AND (c.idCategorie IS NULL OR c.idCategorie = 0)");
        else filtres += QStringLiteral(" AND c.idCategorie = ?8");
    }
    // CROSS JOIN : l'index d'abord, toujours (SQLite ne réordonne pas une telle jointure).
    const QString depuis = QStringLiteral(
                               " FROM kesmar_recherche f CROSS JOIN kesmar_recherche_cles c ON c.IndexTransaction = %1"
                               " WHERE kesmar_recherche MATCH ?1 AND f.rowid BETWEEN ?2 AND ?3")
                               .arg(kCleDeRowid) +
                           filtres;
    s->sql = QStringLiteral("SELECT f.rowid, t.IndexTransaction, t.DateTransaction, t.TypeTransaction, "
                            "t.MontantTransaction, t.DetailsTransaction, t.idCompte, t.idCategorie, "
                            "MontantSigne(t.TypeTransaction, t.MontantTransaction)") +
             depuis.left(depuis.indexOf(QStringLiteral(" WHERE "))) +
             QStringLiteral(" CROSS JOIN Transactions t ON t.IndexTransaction = c.IndexTransaction") +
             depuis.mid(depuis.indexOf(QStringLiteral(" WHERE "))) + QStringLiteral(" ORDER BY f.rowid DESC LIMIT ?4");
    if (s->bas > s->haut) return;

    // Le premier écran d'abord, puis le nombre et la somme de toutes les lignes, sur la même
    // connexion et dans la même lecture : ils ne coûtent qu'une lecture de la table des clés par
    // ligne trouvée.
    const std::int64_t haut = s->haut;  // la lecture du premier écran avance s->haut
    r.suite = s;
    r.lignes = lireMorceau(base, r, premieres);
    const auto lierTout = [&](Instruction &i) {
        i.bind(1, s->requete);
        i.bind(2, s->bas);
        i.bind(3, haut);
        lierFiltres(i, *s);
    };
    try {
        Instruction agregat(base, QStringLiteral("SELECT COUNT(*), SUM(%1)").arg(montantSigneCles()) + depuis);
        lierTout(agregat);
        agregat.step();
        r.nombre = static_cast<std::size_t>(agregat.entier(0));
        r.total = agregat.estNull(1) ? 0 : agregat.entier(1);
    } catch (const ErreurBD &e) {
        // La somme de SQLite s'arrête sur un dépassement de 64 bits : alors ligne par ligne, pour
        // dire que le total est hors des limites.
        if (e.code() != SQLITE_ERROR) throw;
        Instruction lignes(base, QStringLiteral("SELECT ") + montantSigneCles() + depuis);
        lierTout(lignes);
        r.nombre = 0;
        r.total = 0;
        while (lignes.step()) {
            ++r.nombre;
            if (!lignes.estNull(0) && r.totalValide && __builtin_add_overflow(r.total, lignes.entier(0), &r.total))
                r.totalValide = false;
        }
        if (r.totalValide) throw;  // pas un dépassement : une vraie erreur
        r.total = 0;
    }
    // Une clé de plus de 32 bits n'entre jamais dans l'index : le nombre est celui des lignes.
}

ResultatRecherche rechercher(Base &base, const CriteresRecherche &c, bool indexPermis, std::size_t premieres) {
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
    if (parIndex) {
        rechercherParIndex(base, r, mots, c, min, max, du, au, premieres);
    } else {
        // Sans index (ou sans mots : les index des dates et des comptes servent), toutes les
        // lignes d'un coup, triées ici.
        QString sql = QStringLiteral(
            "SELECT IndexTransaction, DateTransaction, TypeTransaction, MontantTransaction, DetailsTransaction, "
            "idCompte, idCategorie, MontantSigne(TypeTransaction, MontantTransaction) FROM Transactions WHERE 1");
        QByteArray motsJoints;
        for (const QByteArray &m : mots) {
            if (!motsJoints.isEmpty()) motsJoints += ' ';
            motsJoints += m;
        }
        if (min) sql += QStringLiteral(" AND DixMilliemes(MontantTransaction) >= ?");
        if (max) sql += QStringLiteral(" AND DixMilliemes(MontantTransaction) <= ?");
        if (!du.isEmpty()) sql += QStringLiteral(" AND DateTransaction >= ?");
        if (!au.isEmpty()) sql += QStringLiteral(" AND DateTransaction <= ?");
        if (c.idCompte) sql += QStringLiteral(" AND idCompte = ?");
        if (c.idCategorie) {
            if (*c.idCategorie == 0) sql += QStringLiteral(" AND (idCategorie IS NULL OR idCategorie = 0)");
            else sql += QStringLiteral(" AND idCategorie = ?");
        }
        // Le découpage des détails en dernier : il ne coûte que pour les lignes qui restent.
        if (r.balayage) sql += QStringLiteral(" AND CorrespondMots(DetailsTransaction, ?)");

        Instruction i(base, sql);
        // Les paramètres, dans l'ordre où ils paraissent.
        int p = 1;
        const auto suivant = [&]() { return p++; };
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
            LigneRecherche l;
            if (!lireLigne(i, 0, l)) continue;
            const int d = cleDate(l.date);
            // La comparaison en SQL est celle des textes ; la date doit aussi être une vraie date.
            if (bornesDates && (!l.dateValide || d < cleDu || d > cleAu)) continue;
            if (!l.signeNull && r.totalValide && __builtin_add_overflow(r.total, l.signe, &r.total))
                r.totalValide = false;
            cles.push_back({d, l.indexTransaction, lues.size()});
            lues.push_back(std::move(l));
        }
        // La plus récente d'abord ; à date égale, la plus grande clé ; sans date valide, à la fin
        // (l'ordre des rowid de l'index).
        std::sort(cles.begin(), cles.end(), [](const Cle &a, const Cle &b) {
            if ((a.date != 0) != (b.date != 0)) return a.date != 0;
            if (a.date != b.date) return a.date > b.date;
            return a.index > b.index;
        });
        r.lignes.reserve(lues.size());
        for (const Cle &k : cles) r.lignes.push_back(std::move(lues[k.position]));
        r.nombre = r.lignes.size();
    }
    r.comptes = lireNoms(base, QStringLiteral("Compte"));
    r.categories = lireNoms(base, QStringLiteral("Categorie"));
    return r;
}

}  // namespace

ResultatRecherche Rechercher(Base &base, const CriteresRecherche &c, std::size_t premieres) {
    try {
        Lecture lecture(base);
        return rechercher(base, c, true, premieres);
    } catch (const ErreurBD &e) {
        // Un index que FTS5 refuse de lire (abîmé, ou une requête qu'il n'accepte pas) ne doit
        // pas empêcher de chercher : la même règle, ligne par ligne.
        if (EtatIndexRecherche(base) != EtatIndex::Pret) throw;
        Lecture lecture(base);
        return rechercher(base, c, false, premieres);
    }
}

std::vector<LigneRecherche> LireSuite(Base &base, ResultatRecherche &resultat, std::size_t n) {
    return lireMorceau(base, resultat, n == 0 ? 1 : n);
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "recherche.h"

#include "lectures.h"
#include "tablesAnnexes.h"
#include "liensVirements.h"

#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kesmar {

namespace {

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

    // f(const char *mot, int n, int debut, int fin) → vrai pour continuer ; debut et fin : la
    // place du mot dans le texte, en octets.
    template <class F>
    void decouper(const char *texte, int n, F &&f) {
        struct Contexte {
            F *f;
        } ctx{&f};
        module_.xTokenize(instance_, &ctx, FTS5_TOKENIZE_DOCUMENT, texte, n,
                          [](void *p, int, const char *mot, int nMot, int debut, int fin) -> int {
                              return (*static_cast<Contexte *>(p)->f)(mot, nMot, debut, fin) ? SQLITE_OK : SQLITE_DONE;
                          });
    }

    // Le texte plié : chaque mot tel que l'index le garde (casse et accents ôtés), et entre eux
    // les autres caractères tels quels. dansMot[i] vaut 1 si l'octet i est dans un mot.
    void plier(const char *texte, int n, std::string &plie, std::vector<unsigned char> &dansMot) {
        plie.clear();
        dansMot.clear();
        int suite = 0;
        const auto entre = [&](int jusque) {
            if (jusque <= suite) return;
            plie.append(texte + suite, static_cast<std::size_t>(jusque - suite));
            dansMot.resize(plie.size(), 0);
        };
        decouper(texte, n, [&](const char *mot, int nMot, int debut, int fin) {
            entre(debut);
            plie.append(mot, static_cast<std::size_t>(nMot));
            dansMot.resize(plie.size(), 1);
            suite = std::max(suite, fin);
            return true;
        });
        entre(n);
    }

private:
    Segmenteur() = default;
    fts5_tokenizer module_{};
    Fts5Tokenizer *instance_ = nullptr;
};

// Moins de trois caractères : le mot tapé doit commencer un mot des détails ; sinon, il peut
// être n'importe où dedans.
bool motCourt(const std::string_view mot) {
    int caracteres = 0;
    for (const char o : mot)
        if ((static_cast<unsigned char>(o) & 0xC0) != 0x80) ++caracteres;
    return caracteres < 3;
}

// La règle d'un mot tapé (plié) sur des détails pliés : n'importe où, ou, s'il est court, au
// début d'un mot (rien avant, ou un caractère hors des mots).
bool contient(const std::string_view plie, const std::vector<unsigned char> &dansMot, const std::string_view mot,
              bool court) {
    for (std::size_t p = plie.find(mot); p != std::string_view::npos; p = plie.find(mot, p + 1))
        if (!court || p == 0 || !dansMot[p - 1]) return true;
    return false;
}

// Les mots pliés de la recherche, séparés par des espaces (il n'y en a jamais dans un mot tapé).
struct MotsPlies {
    std::vector<std::string> mots;
    std::vector<char> courts;
    bool simples = true;  // aucun mot n'a de ponctuation : chacun tient dans un mot des détails
};

MotsPlies *motsDe(Segmenteur &seg, sqlite3_value *v) {
    auto *m = new MotsPlies;
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    int debut = 0;
    for (int i = 0; i <= n; ++i) {
        if (i == n || t[i] == ' ') {
            if (i > debut) {
                m->mots.emplace_back(t + debut, static_cast<std::size_t>(i - debut));
                m->courts.push_back(motCourt(m->mots.back()));
                const std::string &mot = m->mots.back();
                int morceaux = 0;
                bool entier = false;
                seg.decouper(mot.data(), static_cast<int>(mot.size()), [&](const char *plie, int nMot, int d, int f) {
                    ++morceaux;
                    entier = d == 0 && f == static_cast<int>(mot.size()) && std::string_view(plie, static_cast<std::size_t>(nMot)) == mot;
                    return true;
                });
                m->simples = m->simples && morceaux == 1 && entier;
            }
            debut = i + 1;
        }
    }
    return m;
}

// CorrespondMots(details, mots) : 1 si les détails, pliés comme l'index plie ses mots, ponctuation
// gardée, contiennent chaque mot (au début d'un mot pour un mot court). La recherche sans index
// l'applique à chaque ligne, celle par l'index aux lignes qu'il propose quand un mot a de la
// ponctuation : une seule règle.
void fonctionCorrespondMots(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto *seg = static_cast<Segmenteur *>(sqlite3_user_data(ctx));
    auto *mots = static_cast<MotsPlies *>(sqlite3_get_auxdata(ctx, 1));
    if (!mots) {
        mots = motsDe(*seg, argv[1]);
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
    if (mots->simples) {
        // Sans ponctuation, un mot tapé ne peut être que dans un seul mot des détails : les mots
        // pliés suffisent, sans refaire le texte (la même règle, moins chère).
        std::vector<char> trouves(nb, 0);
        std::size_t restants = nb;
        seg->decouper(t, n, [&](const char *mot, int nMot, int, int) {
            const std::string_view dedans(mot, static_cast<std::size_t>(nMot));
            for (std::size_t k = 0; k < nb; ++k) {
                if (trouves[k]) continue;
                if (mots->courts[k] ? dedans.starts_with(mots->mots[k]) : dedans.find(mots->mots[k]) != std::string_view::npos) {
                    trouves[k] = 1;
                    --restants;
                }
            }
            return restants > 0;
        });
        sqlite3_result_int(ctx, restants == 0 ? 1 : 0);
        return;
    }
    // Gardés d'une ligne à l'autre : une seule allocation pour tout le balayage.
    thread_local std::string plie;
    thread_local std::vector<unsigned char> dansMot;
    seg->plier(t, n, plie, dansMot);
    for (std::size_t k = 0; k < nb; ++k) {
        if (!contient(plie, dansMot, mots->mots[k], mots->courts[k])) {
            sqlite3_result_int(ctx, 0);
            return;
        }
    }
    sqlite3_result_int(ctx, 1);
}

// ---------------------------------------------------------------- petites aides

std::unordered_map<std::int64_t, QString> lireNoms(Base &base, const QString &table) {
    std::unordered_map<std::int64_t, QString> noms;
    Instruction i(base, QStringLiteral("SELECT id, nom FROM %1").arg(table));
    while (i.step()) {
        const auto id = EntierExact(i.colonne(0));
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

// Une valeur SQL comme Instruction::colonne la rendrait (les BLOB ne comptent ni comme nombre ni
// comme texte ici).
Valeur valeurSql(sqlite3_value *v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Valeur(static_cast<std::int64_t>(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return Valeur(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
        return Valeur::TexteUtf8(std::string_view(t ? t : "", static_cast<std::size_t>(sqlite3_value_bytes(v))));
    }
    case SQLITE_BLOB: return Valeur(QByteArray());
    default: return Valeur();
    }
}

// Sans date valide, la clé d'ordre est sous 2^32 ; la clé de la ligne dans les 32 bits du bas.
constexpr std::int64_t k32 = std::int64_t(1) << 32;

std::optional<std::int64_t> cleOrdre(const Valeur &index, const Valeur &date) {
    const auto cle = EntierExact(index);
    if (!cle || *cle < std::numeric_limits<int>::min() || *cle > std::numeric_limits<int>::max()) return std::nullopt;
    return cleDate(date) * k32 + (*cle + (k32 / 2));
}

void fonctionCleRecherche(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const auto cle = cleOrdre(valeurSql(argv[0]), valeurSql(argv[1]));
    if (cle) sqlite3_result_int64(ctx, *cle);
    else sqlite3_result_null(ctx);
}

QString texteNombreEntier(const Valeur &v) {
    if (const auto n = EntierExact(v)) return QString::number(*n);
    return TexteValeur(v);
}

}  // namespace

// ---------------------------------------------------------------- textes

QString TexteCompteRecherche(const ResultatRecherche &r, const LigneRecherche &l) {
    if (l.idCompte.estNull()) return QStringLiteral("(sans compte)");
    if (const auto id = EntierExact(l.idCompte)) {
        const auto it = r.comptes.find(*id);
        if (it != r.comptes.end()) return it->second;
    }
    return QStringLiteral("(compte n° %1 absent)").arg(texteNombreEntier(l.idCompte));
}

QString TexteCategorieRecherche(const ResultatRecherche &r, const LigneRecherche &l) {
    if (l.idCategorie.estNull()) return QString();
    const auto id = EntierExact(l.idCategorie);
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

namespace {

// Un mot tapé : plié (casse et accents ôtés comme l'index le fait, ponctuation gardée), et les
// morceaux que l'index connaît (ses suites de lettres et de chiffres), chacun avec ce qu'il
// doit être dans un terme de l'index : son début (quelque chose le précède dans le mot tapé,
// ou le mot est court), sa fin (quelque chose le suit), les deux (le terme lui-même) ou
// n'importe où dedans.
struct MotTape {
    struct Morceau {
        QByteArray texte;
        bool debut = false;
        bool fin = false;
    };
    QByteArray plie;
    bool court = false;
    std::vector<Morceau> morceaux;
    // Vrai si le mot n'est qu'un morceau : les termes trouvés donnent exactement ses lignes.
    bool seulMorceau() const { return morceaux.size() == 1 && morceaux.front().texte == plie; }
};

std::unique_ptr<Segmenteur> segmenteur(Base &base) {
    auto seg = Segmenteur::Creer(base.handle());
    if (!seg)
        throw Refus(QStringLiteral("la recherche demande le module FTS5 de SQLite, "
                                   "absent de cette version de SQLite"));
    return seg;
}

// Les mots tapés, séparés par des blancs ; un mot sans lettre ni chiffre ne compte pas (l'index
// n'en garde rien), un mot répété ne compte qu'une fois.
std::vector<MotTape> motsTapes(Segmenteur &seg, const QString &texte) {
    std::vector<MotTape> mots;
    std::string plie;
    std::vector<unsigned char> dansMot;
    qsizetype i = 0;
    while (i < texte.size()) {
        while (i < texte.size() && texte[i].isSpace()) ++i;
        qsizetype j = i;
        while (j < texte.size() && !texte[j].isSpace()) ++j;
        if (j == i) break;
        const QByteArray u = texte.mid(i, j - i).toUtf8();
        i = j;
        const int n = static_cast<int>(u.size());
        seg.plier(u.constData(), n, plie, dansMot);
        MotTape m;
        m.plie = QByteArray(plie.data(), static_cast<qsizetype>(plie.size()));
        m.court = motCourt(plie);
        seg.decouper(u.constData(), n, [&](const char *mot, int nMot, int debut, int fin) {
            if (nMot > 0) m.morceaux.push_back({QByteArray(mot, nMot), m.court || debut > 0, fin < n});
            return true;
        });
        if (m.morceaux.empty()) continue;
        if (std::none_of(mots.begin(), mots.end(), [&](const MotTape &autre) { return autre.plie == m.plie; }))
            mots.push_back(std::move(m));
    }
    return mots;
}

}  // namespace

QList<QByteArray> MotsRecherche(Base &base, const QString &texte) {
    QList<QByteArray> mots;
    if (texte.trimmed().isEmpty()) return mots;
    auto seg = segmenteur(base);
    for (const MotTape &m : motsTapes(*seg, texte)) mots << m.plie;
    return mots;
}

// ---------------------------------------------------------------- l'index

namespace {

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

// IndexTransaction d'un rowid de l'index.
const QString kCleDeRowid = QStringLiteral("((f.rowid & 4294967295) - 2147483648)");

}  // namespace

// ---------------------------------------------------------------- la recherche

// Une recherche par l'index : la requête des lignes, lue par morceaux à rebours des rowid.
struct SuiteRecherche {
    QString sql;                        // ?1 MATCH, ?2 et ?3 bornes des rowid, ?4 LIMIT, puis les filtres
    QString requete;                    // l'expression FTS5
    std::int64_t bas = 0, haut = 0;     // rowid permis ; haut descend à chaque morceau lu
    std::optional<std::int64_t> min, max;
    std::optional<int> idCompte, idCategorie;  // idCategorie 0 : écrit dans le SQL, pas lié
    QString verifies;                   // ?9 : les mots pliés que CorrespondMots vérifie ; vide : aucun
    // Pour le nombre et la somme : FROM … WHERE de toutes les lignes (mêmes paramètres, sans ?4),
    // la borne haute de départ, et les critères pour les compter sans l'index s'il fait défaut.
    QString depuis;
    std::int64_t hautDepart = 0;
    CriteresRecherche criteres;
};

namespace {

// Une ligne lue (colonnes à partir de « premiere » : IndexTransaction, date, type, montant,
// détails, compte, catégorie, montant signé) ; faux pour une clé qui n'est pas un entier de
// 32 bits (elle ne se rouvrirait pas sans toucher une autre ligne).
bool lireLigne(Instruction &i, int premiere, LigneRecherche &l) {
    const auto cle = EntierExact(i.colonne(premiere));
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

// Au-delà, les termes qui commencent par un morceau se cherchent comme préfixe par FTS5
// lui-même plutôt qu'un par un.
constexpr int kTermesParMot = 16;

QString guillemets(const QByteArray &m) {
    QString t = QString::fromUtf8(m);
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

// Chaque terme du vocabulaire de l'index, dans l'ordre : f(terme) (les tables temporaires
// kesmar_recherche_termes et kesmar_recherche_sauts faites). fts5vocab « row » compte les
// lignes de chaque terme en le lisant : tout lire coûte autant que toutes les lignes de l'index,
// pas seulement ses termes. « instance », arrêté à sa première ligne, va d'un terme au suivant
// sans compter (une recherche dans l'index par terme, bien plus chère qu'une ligne comptée) :
// moins cher quand les termes sont peu nombreux et fréquents. On saute donc de terme en terme
// tant que ces sauts coûtent moins qu'une lecture entière (estimée d'après l'étendue des clés
// des transactions, lue dans l'index de la clé), puis on lit le reste d'un trait : jamais
// beaucoup plus que le meilleur des deux. Les termes sont les mêmes par l'un et par l'autre.
template <class F>
void parcourirVocabulaire(Base &base, F &&f) {
    Instruction estimation(base, QStringLiteral("SELECT (SELECT max(IndexTransaction) FROM Transactions) - "
                                                "(SELECT min(IndexTransaction) FROM Transactions)"));
    estimation.step();
    const std::int64_t sautsPermis = std::clamp<std::int64_t>(estimation.entier(0) / 512, 16, 4096);
    const auto lire = [&](Instruction &t) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(t.handle(), 0));
        const std::string_view terme(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(t.handle(), 0)));
        f(terme);
        // Le plus petit texte après ce terme (aucun terme ne contient U+0001).
        return QString::fromUtf8(terme.data(), static_cast<qsizetype>(terme.size())) + QChar(1);
    };
    QString suivant;
    Instruction saut(base, QStringLiteral("SELECT term FROM temp.kesmar_recherche_sauts WHERE term >= ?1 LIMIT 1"));
    for (std::int64_t n = 0; n < sautsPermis; ++n) {
        saut.reinitialiser();
        saut.bind(1, suivant);
        if (!saut.step()) return;
        suivant = lire(saut);
    }
    Instruction reste(base, QStringLiteral("SELECT term FROM temp.kesmar_recherche_termes WHERE term >= ?1"));
    reste.bind(1, suivant);
    while (reste.step()) lire(reste);
}

// Une liste de termes, joints par OR.
QString ou(const QStringList &termes) {
    return termes.size() == 1 ? termes.first() : u'(' + termes.join(QStringLiteral(" OR ")) + u')';
}

// L'expression FTS5 des lignes candidates : pour chaque morceau de chaque mot, les termes de
// l'index qui peuvent le porter (le terme même, ceux qui commencent ou finissent par lui, ceux
// qui le contiennent), joints par OR. Toute ligne dont les détails pliés contiennent les mots
// en est ; quand chaque mot n'est qu'un morceau, ce sont exactement ses lignes. Un préfixe
// « "mot"* » oblige FTS5 à fusionner en mémoire toute la liste des lignes avant d'en rendre
// une ; des termes joints par OR se lisent au fil de l'eau (et à rebours). Vide si un morceau
// n'est dans aucun terme : rien n'est trouvé.
QString requeteIndex(Base &base, const std::vector<MotTape> &mots) {
    // Tables temporaires : rien n'est écrit dans le fichier, lu seul ou non.
    base.executer(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.kesmar_recherche_termes "
                                 "USING fts5vocab(main, kesmar_recherche, 'row')"));
    base.executer(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.kesmar_recherche_sauts "
                                 "USING fts5vocab(main, kesmar_recherche, 'instance')"));
    // Les morceaux qui peuvent être au milieu ou à la fin d'un terme : un seul passage sur tout
    // le vocabulaire de l'index, dans l'ordre des termes, pour tous.
    struct Dedans {
        const MotTape::Morceau *morceau;
        QStringList debut, autres;  // les termes qui commencent par le morceau, les autres
    };
    std::vector<Dedans> dedans;
    for (const MotTape &m : mots)
        for (const MotTape::Morceau &c : m.morceaux)
            if (!c.debut) dedans.push_back({&c, {}, {}});
    if (!dedans.empty()) {
        parcourirVocabulaire(base, [&](const std::string_view terme) {
            for (Dedans &d : dedans) {
                const std::string_view c(d.morceau->texte.constData(), static_cast<std::size_t>(d.morceau->texte.size()));
                const bool debut = terme.starts_with(c);
                if (d.morceau->fin ? !terme.ends_with(c) : !debut && terme.find(c) == std::string_view::npos) continue;
                (debut && !d.morceau->fin ? d.debut : d.autres)
                    << guillemets(QByteArray(terme.data(), static_cast<qsizetype>(terme.size())));
            }
        });
    }
    QStringList parties;
    std::size_t k = 0;
    for (const MotTape &m : mots) {
        for (const MotTape::Morceau &c : m.morceaux) {
            if (!c.debut) {
                Dedans &d = dedans[k++];
                if (d.debut.size() > kTermesParMot) d.autres.prepend(guillemets(c.texte) + u'*');
                else d.autres = d.debut + d.autres;
                if (d.autres.isEmpty()) return QString();
                parties << ou(d.autres);
            } else if (c.fin) {
                parties << guillemets(c.texte);
            } else {
                // De terme en terme (sans compter leurs lignes), au plus un de trop. U+10FFFF : plus
                // grand que tout ce qui peut suivre le morceau dans un terme.
                Instruction t(base, QStringLiteral("SELECT term FROM temp.kesmar_recherche_sauts WHERE term >= ?1 "
                                                   "AND term <= ?2 LIMIT 1"));
                const QString debut = QString::fromUtf8(c.texte);
                QString suivant = debut;
                QStringList termes;
                while (termes.size() <= kTermesParMot) {
                    t.reinitialiser();
                    t.bind(1, suivant);
                    t.bind(2, debut + QString::fromUcs4(U"\U0010FFFF", 1));
                    if (!t.step()) break;
                    const QByteArray terme = t.texte(0).toUtf8();
                    suivant = QString::fromUtf8(terme) + QChar(1);
                    if (terme.startsWith(c.texte)) termes << guillemets(terme);
                }
                if (termes.isEmpty()) return QString();
                parties << (termes.size() > kTermesParMot ? guillemets(c.texte) + u'*' : ou(termes));
            }
        }
    }
    // AND écrit : FTS5 ne joint implicitement que des phrases, pas des groupes entre parenthèses.
    return parties.join(QStringLiteral(" AND "));
}

// Les mots pliés, séparés par des espaces, pour CorrespondMots.
QString motsJoints(const QList<QByteArray> &mots) {
    QByteArray joints;
    for (const QByteArray &m : mots) {
        if (!joints.isEmpty()) joints += ' ';
        joints += m;
    }
    return QString::fromUtf8(joints);
}

void lierFiltres(Instruction &i, const SuiteRecherche &s) {
    if (s.min) i.bind(5, *s.min);
    if (s.max) i.bind(6, *s.max);
    if (s.idCompte) i.bind(7, *s.idCompte);
    if (s.idCategorie && *s.idCategorie != 0) i.bind(8, *s.idCategorie);
    if (!s.verifies.isEmpty()) i.bind(9, s.verifies);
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

// « Virements seulement » : les clés des deux côtés de chaque lien. Sans table des virements (ou
// avec une table de ce nom faite par un autre programme), il n'y a aucun virement.
QString conditionVirements(Base &base, const QString &cle) {
    if (EtatTableAnnexe(base, TableVirements()) != EtatAnnexe::Conforme) return QStringLiteral(" AND 0");
    return QStringLiteral(" AND %1 IN (SELECT IndexRetrait FROM kesmar_virements UNION ALL "
                          "SELECT IndexDepot FROM kesmar_virements)")
        .arg(cle);
}

// Une recherche au fil de l'eau : à qui donner les lignes, et la clé d'ordre de la dernière
// donnée (une recherche reprise sans l'index repart après elle).
struct Fil {
    const LigneLue &ligne;
    std::optional<std::int64_t> derniere;
};

// Une ligne de plus : comptée, ajoutée à la somme, donnée.
void donner(ResultatRecherche &r, Fil &fil, const LigneRecherche &l, std::int64_t cle) {
    ++r.nombre;
    if (!l.signeNull && r.totalValide && __builtin_add_overflow(r.total, l.signe, &r.total)) r.totalValide = false;
    fil.derniere = cle;
    fil.ligne(r, l);
}

// Le nombre et la somme de toutes les lignes d'une recherche par l'index : un agrégat qui ne lit
// que l'index et la table des clés (une lecture de la table des clés par ligne trouvée).
void compter(Base &base, ResultatRecherche &r) {
    if (!r.aCompter) return;
    const SuiteRecherche &s = *r.aCompter;
    const auto lierTout = [&](Instruction &i) {
        i.bind(1, s.requete);
        i.bind(2, s.bas);
        i.bind(3, s.hautDepart);
        lierFiltres(i, s);
    };
    r.totalValide = true;
    try {
        Instruction agregat(base, QStringLiteral("SELECT COUNT(*), SUM(%1)").arg(montantSigneCles()) + s.depuis);
        lierTout(agregat);
        agregat.step();
        r.nombre = static_cast<std::size_t>(agregat.entier(0));
        r.total = agregat.estNull(1) ? 0 : agregat.entier(1);
    } catch (const ErreurBD &e) {
        // La somme de SQLite s'arrête sur un dépassement de 64 bits : alors ligne par ligne, pour
        // dire que le total est hors des limites.
        if (e.code() != SQLITE_ERROR) throw;
        Instruction lignes(base, QStringLiteral("SELECT ") + montantSigneCles() + s.depuis);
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
    r.aCompter.reset();
}

// Par l'index : les bornes des dates sont des bornes de rowid, les autres filtres lisent la
// petite table des clés, les lignes montrées seules lisent Transactions. Le nombre et la somme
// viennent d'un agrégat à part, sans Transactions (compter).
void rechercherParIndex(Base &base, ResultatRecherche &r, const std::vector<MotTape> &mots, const CriteresRecherche &c,
                        std::optional<std::int64_t> min, std::optional<std::int64_t> max, const QString &du,
                        const QString &au, std::size_t premieres, Fil *fil) {
    auto s = std::make_shared<SuiteRecherche>();
    s->requete = requeteIndex(base, mots);
    if (s->requete.isEmpty()) return;  // un morceau que l'index ne connaît pas : rien
    // Un mot avec de la ponctuation : l'index propose des lignes, ses détails pliés décident.
    if (!std::all_of(mots.begin(), mots.end(), [](const MotTape &m) { return m.seulMorceau(); })) {
        QList<QByteArray> plies;
        for (const MotTape &m : mots) plies << m.plie;
        s->verifies = motsJoints(plies);
    }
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
    if (c.virements) filtres += conditionVirements(base, QStringLiteral("c.IndexTransaction"));
    if (!s->verifies.isEmpty()) filtres += QStringLiteral(" AND CorrespondMots(f.DetailsTransaction, ?9)");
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
    s->depuis = depuis;
    s->hautDepart = s->haut;  // la lecture du premier écran avance s->haut
    s->criteres = c;

    if (fil) {
        // Toutes les lignes d'une seule requête, à rebours des rowid ; le nombre et la somme sont
        // faits en chemin.
        Instruction i(base, s->sql);
        i.bind(1, s->requete);
        i.bind(2, s->bas);
        i.bind(3, fil->derniere ? std::min(s->haut, *fil->derniere - 1) : s->haut);
        i.bind(4, std::int64_t(-1));
        lierFiltres(i, *s);
        while (i.step()) {
            LigneRecherche l;
            if (lireLigne(i, 1, l)) donner(r, *fil, l, i.entier(0));
        }
        return;
    }

    // Le premier écran d'abord ; le nombre et la somme de toutes les lignes ensuite (compter).
    r.suite = s;
    r.lignes = lireMorceau(base, r, premieres);
    if (r.suite) {
        r.aCompter = s;
        return;
    }
    // Tout est lu : le nombre et la somme sont ceux des lignes (une clé de plus de 32 bits
    // n'entre jamais dans l'index).
    r.nombre = r.lignes.size();
    for (const LigneRecherche &l : r.lignes)
        if (!l.signeNull && r.totalValide && __builtin_add_overflow(r.total, l.signe, &r.total)) r.totalValide = false;
    if (!r.totalValide) r.total = 0;
}

void rechercher(Base &base, const CriteresRecherche &c, bool indexPermis, std::size_t premieres, ResultatRecherche &r,
                Fil *fil) {
    std::optional<std::int64_t> min, max;
    if (!LireIntervalleMontant(c.montant, min, max)) {
        r.erreurSaisie = QStringLiteral("Le montant n'est pas numérique (un montant, ou un intervalle comme « 100 à 250 »)");
        return;
    }
    const QString du = c.du.trimmed(), au = c.au.trimmed();
    if (!du.isEmpty() && !DateValide(du)) {
        r.erreurSaisie = QStringLiteral("La date de début n'est pas valide (AAAA-MM-JJ)");
        return;
    }
    if (!au.isEmpty() && !DateValide(au)) {
        r.erreurSaisie = QStringLiteral("La date de fin n'est pas valide (AAAA-MM-JJ)");
        return;
    }
    std::vector<MotTape> mots;
    if (!c.mots.trimmed().isEmpty()) mots = motsTapes(*segmenteur(base), c.mots);
    if (mots.empty() && !min && !max && du.isEmpty() && au.isEmpty() && !c.idCompte && !c.idCategorie && !c.virements) {
        r.sansCritere = true;
        return;
    }
    // Les noms d'abord : une ligne donnée au fil de l'eau s'écrit avec eux.
    r.comptes = lireNoms(base, QStringLiteral("Compte"));
    r.categories = lireNoms(base, QStringLiteral("Categorie"));

    const bool parIndex = indexPermis && !mots.empty() && EtatIndexRecherche(base) == EtatIndex::Pret;
    r.parIndex = parIndex;
    r.balayage = !mots.empty() && !parIndex;
    if (parIndex) {
        rechercherParIndex(base, r, mots, c, min, max, du, au, premieres, fil);
    } else {
        // Sans index (ou sans mots : les index des dates et des comptes servent), toutes les
        // lignes d'un coup, triées ici ; au fil de l'eau, triées par SQLite (qui passe par des
        // fichiers temporaires plutôt que de tout garder en mémoire).
        QString sql = QStringLiteral(
            "SELECT IndexTransaction, DateTransaction, TypeTransaction, MontantTransaction, DetailsTransaction, "
            "idCompte, idCategorie, MontantSigne(TypeTransaction, MontantTransaction) FROM Transactions WHERE 1");
        QList<QByteArray> plies;
        for (const MotTape &m : mots) plies << m.plie;
        if (min) sql += QStringLiteral(" AND DixMilliemes(MontantTransaction) >= ?");
        if (max) sql += QStringLiteral(" AND DixMilliemes(MontantTransaction) <= ?");
        if (!du.isEmpty()) sql += QStringLiteral(" AND DateTransaction >= ?");
        if (!au.isEmpty()) sql += QStringLiteral(" AND DateTransaction <= ?");
        if (c.idCompte) sql += QStringLiteral(" AND idCompte = ?");
        if (c.idCategorie) {
            if (*c.idCategorie == 0) sql += QStringLiteral(" AND (idCategorie IS NULL OR idCategorie = 0)");
            else sql += QStringLiteral(" AND idCategorie = ?");
        }
        if (c.virements) sql += conditionVirements(base, QStringLiteral("IndexTransaction"));
        // Le découpage des détails en dernier : il ne coûte que pour les lignes qui restent.
        if (r.balayage) sql += QStringLiteral(" AND CorrespondMots(DetailsTransaction, ?)");
        if (fil) sql += QStringLiteral(" ORDER BY CleRecherche(IndexTransaction, DateTransaction) DESC");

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
        if (r.balayage) i.bind(suivant(), motsJoints(plies));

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
            if (fil) {
                const std::int64_t cle = d * k32 + (l.indexTransaction + k32 / 2);
                if (!fil->derniere || cle < *fil->derniere) donner(r, *fil, l, cle);
                continue;
            }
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
        if (!fil) r.nombre = r.lignes.size();
    }
}

}  // namespace

namespace {

// Un index que FTS5 refuse de lire (abîmé, ou une requête qu'il n'accepte pas) ne doit pas
// empêcher de chercher : la même règle, ligne par ligne. Un fichier occupé, un disque en faute
// ne se contournent pas : l'échec est dit, sans nouvel essai.
bool sansIndexApres(Base &base, const ErreurBD &e) {
    const int code = e.code() & 0xff;
    return (code == SQLITE_ERROR || code == SQLITE_CORRUPT) && EtatIndexRecherche(base) == EtatIndex::Pret;
}

}  // namespace

ResultatRecherche Rechercher(Base &base, const CriteresRecherche &c, std::size_t premieres, NombreEtTotal totaux) {
    try {
        LectureBD lecture(base);
        ResultatRecherche r;
        rechercher(base, c, true, premieres, r, nullptr);
        if (totaux == NombreEtTotal::Avec) compter(base, r);
        return r;
    } catch (const ErreurBD &e) {
        if (!sansIndexApres(base, e)) throw;
        LectureBD lecture(base);
        ResultatRecherche r;
        rechercher(base, c, false, premieres, r, nullptr);
        return r;
    }
}

void CompterRecherche(Base &base, ResultatRecherche &resultat) {
    if (!resultat.aCompter) return;
    try {
        LectureBD lecture(base);
        compter(base, resultat);
    } catch (const ErreurBD &e) {
        if (!sansIndexApres(base, e)) throw;
        LectureBD lecture(base);
        ResultatRecherche sans;
        rechercher(base, resultat.aCompter->criteres, false, 0, sans, nullptr);
        resultat.nombre = sans.nombre;
        resultat.total = sans.total;
        resultat.totalValide = sans.totalValide;
        resultat.aCompter.reset();
    }
}

ResultatRecherche ParcourirRecherche(Base &base, const CriteresRecherche &c, const LigneLue &ligne) {
    ResultatRecherche r;
    Fil fil{ligne, std::nullopt};
    try {
        LectureBD lecture(base);
        rechercher(base, c, true, 0, r, &fil);
    } catch (const ErreurBD &e) {
        // Comme Rechercher ; les lignes déjà données ne le sont pas deux fois : la suite reprend
        // après la dernière, comptée et sommée avec elles.
        if (!sansIndexApres(base, e)) throw;
        LectureBD lecture(base);
        rechercher(base, c, false, 0, r, &fil);
    }
    return r;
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
    sqlite3_create_function_v2(db, "CleRecherche", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fonctionCleRecherche,
                               nullptr, nullptr, nullptr);
    auto seg = Segmenteur::Creer(db);
    if (!seg) return;  // sans FTS5, la recherche le dira elle-même
    sqlite3_create_function_v2(db, "CorrespondMots", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, seg.release(),
                               fonctionCorrespondMots, nullptr, nullptr,
                               [](void *p) { delete static_cast<Segmenteur *>(p); });
}

}  // namespace kesmar

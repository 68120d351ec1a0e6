// SPDX-License-Identifier: GPL-3.0-or-later
#include "lectureEnfant.h"

#include "enfant.h"
#include "lecteurJet.h"
#include "outil.h"
#include "regles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringEncoder>
#include <QtEndian>

#include <bit>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <new>
#include <vector>

#include <unistd.h>

namespace kesmar::outil {

namespace {

// Carries the contents of an old database from a child process to its parent. In the child,
// LireMdbPourParent reads the file, EncoderAncienneBase turns the result into bytes and these go
// out on the reserved channel. In the parent, LireAncienneBaseDansEnfant starts the child, waits
// for it and passes its bytes to DecoderAncienneBase. Ecrivain and Lecteur mirror each other field
// by field, so a change to the order or to a tag on one side must be made on the other.
const QByteArray kEntete = QByteArrayLiteral("KESMAR-ANCIENNE-BASE 1\n");
const QByteArray kFin = QByteArrayLiteral("FIN\n");

// These tags travel as one byte before each value. The program that encodes and the one that
// decodes must agree on the numbers.
enum Etiquette : quint8 { kNull = 0, kEntier = 1, kReel = 2, kTexte = 3 };

// Empreinte à la FNV-1a, par mots de 8 octets : assez pour voir une réponse coupée ou altérée
// en route (le contenu n'est pas secret, il s'agit d'accidents), sans coûter à 10 Mo.
quint64 empreinte(const char *d, qsizetype n) {
    // With 20 bytes, two full words go through the first loop and the last four bytes one by one.
    // Words are read as little-endian, so the result does not depend on the machine.
    quint64 h = 0xcbf29ce484222325ull;
    qsizetype k = 0;
    for (; k + 8 <= n; k += 8) {
        h = (h ^ qFromLittleEndian<quint64>(d + k)) * 0x100000001b3ull;
        // A multiplication only carries bits upwards; this shift brings the high bits back down,
        // so they count in the next round.
        h ^= h >> 29;
    }
    // The cast to unsigned matters: a negative char would be sign-extended over the 64 bits.
    for (; k < n; ++k) h = (h ^ static_cast<unsigned char>(d[k])) * 0x100000001b3ull;
    return h ^ static_cast<quint64>(n);
}

class Ecrivain {
public:
    QByteArray octets;
    void u8(quint8 v) { octets.append(static_cast<char>(v)); }
    void u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        octets.append(b, 4);
    }
    void u64(quint64 v) {
        char b[8];
        qToLittleEndian(v, b);
        octets.append(b, 8);
    }
    // Encodé droit dans le tampon, sans texte intermédiaire ; la longueur est écrite après.
    void texte(const QString &s) {
        const qsizetype debut = octets.size();
        // Room for the worst case: one UTF-16 unit gives at most 3 bytes of UTF-8. For « é », 4 +
        // 3 bytes are added, 2 are written, n is 2 and the last resize keeps 6.
        octets.resize(debut + 4 + 3 * s.size());
        char *fin = utf8_.appendToBuffer(octets.data() + debut + 4, s);
        const auto n = static_cast<quint32>(fin - (octets.data() + debut + 4));
        qToLittleEndian(n, octets.data() + debut);
        octets.resize(debut + 4 + n);
    }
    void valeur(const Valeur &v) {
        if (v.estNull()) u8(kNull);
        else if (v.estEntier()) {
            u8(kEntier);
            // A negative integer keeps its bits through the unsigned type, and Lecteur::valeur()
            // casts it back.
            u64(static_cast<quint64>(v.versEntier()));
        } else if (v.estReel()) {
            u8(kReel);
            // The bits of the double, not its text, so that the parent gets exactly the same
            // number.
            u64(std::bit_cast<quint64>(v.versDouble()));
        } else {
            u8(kTexte);
            texte(v.versTexte());
        }
    }

private:
    QStringEncoder utf8_{QStringEncoder::Utf8};
};

// Lecture bornée : la moindre incohérence rend le lecteur faux, et il le reste.
class Lecteur {
public:
    Lecteur(const char *d, qsizetype n) : d_(d), n_(n) {}
    bool ok = true;
    qsizetype reste() const { return n_ - p_; }
    // Every read goes through here. After a failure the position no longer moves and each later
    // call returns nullptr, so callers may chain reads and test ok once at the end.
    const char *prendre(qsizetype k) {
        if (!ok || k < 0 || k > reste()) {
            ok = false;
            return nullptr;
        }
        const char *r = d_ + p_;
        p_ += k;
        return r;
    }
    // A failed read gives 0, which valeur() then takes for kNull: a value means nothing until ok
    // has been checked.
    quint8 u8() {
        const char *b = prendre(1);
        return b ? static_cast<quint8>(*b) : 0;
    }
    quint32 u32() {
        const char *b = prendre(4);
        return b ? qFromLittleEndian<quint32>(b) : 0;
    }
    quint64 u64() {
        const char *b = prendre(8);
        return b ? qFromLittleEndian<quint64>(b) : 0;
    }
    // Gardé en UTF-8 tel quel (sans conversion), une fois vérifié.
    Valeur texte() {
        const quint32 n = u32();
        const char *b = prendre(static_cast<qsizetype>(n));
        // A length of 0 does not stop here: the pointer is not null, and the empty text stays
        // distinct from a Null.
        if (!b) return {};
        if (!Utf8Valide(reinterpret_cast<const unsigned char *>(b), n)) {
            ok = false;
            return {};
        }
        return Valeur::TexteUtf8(std::string_view(b, n));
    }
    Valeur valeur() {
        switch (u8()) {
        case kNull: return Valeur();
        case kEntier: return Valeur(static_cast<std::int64_t>(u64()));
        case kReel: return Valeur(std::bit_cast<double>(u64()));
        case kTexte: return texte();
        default: ok = false; return Valeur();
        }
    }
    // Un nombre d'éléments d'au moins « taille » octets chacun : jamais plus que ce qui reste.
    quint32 nombre(qsizetype taille) {
        // With 10 bytes left and a size of 2, at most 5 elements fit: 6 makes the reader false and
        // gives 0. Callers can then reserve memory from this count without a damaged number asking
        // for gigabytes.
        const quint32 n = u32();
        if (static_cast<qsizetype>(n) > reste() / taille) ok = false;
        return ok ? n : 0;
    }
    qsizetype position() const { return p_; }

private:
    const char *d_;
    qsizetype n_, p_ = 0;
};

// When the running program is kesmar-base itself, it starts its own file again as the child;
// another program looks for the tool from its own directory. An empty result is handled by the
// caller.
QString programmeLecteur() {
    const QFileInfo soi(QCoreApplication::applicationFilePath());
    if (soi.fileName() == QLatin1String("kesmar-base")) return soi.filePath();
    return enfant::TrouverKesmarBase(QCoreApplication::applicationDirPath());
}

// Essais des tests : un lecteur qui dort, qui gonfle, dont la réponse est abîmée en route, ou
// qui laisse libmdb planter sur un catalogue sans carte des pages. Seul l'outil des tests en pose.
QByteArray essai() { return enfant::EssaiDemande(); }

[[noreturn]] void gonfler() {
    std::vector<std::unique_ptr<char[]>> blocs;
    for (;;) {
        blocs.emplace_back(new char[16 << 20]);
        // Each block is written to, because pages that are never touched may not count as memory
        // in use. The vector keeps them all, so nothing is given back.
        std::memset(blocs.back().get(), 1, 16 << 20);
    }
}

}  // namespace

QByteArray EncoderAncienneBase(const AncienneBase &a) {
    Ecrivain e;
    // Only an estimate to avoid repeated growth; the buffer still grows if the texts are longer.
    e.octets.reserve(static_cast<qsizetype>(64 + a.transactions.size() * 96));
    e.octets.append(kEntete);
    e.texte(a.format);
    e.u32(static_cast<quint32>(a.heuresIgnorees));
    for (const auto *entrees : {&a.comptes, &a.categories}) {
        e.u32(static_cast<quint32>(entrees->size()));
        for (const AncienneEntree &x : *entrees) {
            e.valeur(x.id);
            e.valeur(x.nom);
        }
    }
    e.u32(static_cast<quint32>(a.transactions.size()));
    for (const AncienneTransaction &t : a.transactions)
        for (const Valeur *v : {&t.index, &t.date, &t.details, &t.type, &t.montant, &t.idCompte, &t.idCategorie})
            e.valeur(*v);
    e.octets.append(kFin);
    // The sum is computed before its own 8 bytes are appended, so it covers the header, the tables
    // and the end marker.
    e.u64(empreinte(e.octets.constData(), e.octets.size()));
    return e.octets;
}

std::optional<AncienneBase> DecoderAncienneBase(const QByteArray &octets) {
    if (!octets.startsWith(kEntete) || octets.size() < kEntete.size() + kFin.size() + 8) return std::nullopt;
    const qsizetype corps = octets.size() - 8;
    // Checked before any field is decoded. The Lecteur below is given only corps bytes, so the sum
    // is never taken for data.
    if (qFromLittleEndian<quint64>(octets.constData() + corps) != empreinte(octets.constData(), corps)) return std::nullopt;
    Lecteur l(octets.constData(), corps);
    l.prendre(kEntete.size());
    AncienneBase a;
    a.format = l.texte().versTexte();
    a.heuresIgnorees = static_cast<int>(l.u32());
    for (auto *entrees : {&a.comptes, &a.categories}) {
        // An entry is two values, each at least one byte (the tag of a Null), hence 2 here and 7
        // for a transaction.
        const quint32 n = l.nombre(2);
        entrees->reserve(n);
        for (quint32 k = 0; k < n && l.ok; ++k) {
            Valeur id = l.valeur();
            Valeur nom = l.valeur();
            entrees->push_back({std::move(id), std::move(nom)});
        }
    }
    const quint32 n = l.nombre(7);
    a.transactions.reserve(n);
    for (quint32 k = 0; k < n && l.ok; ++k) {
        AncienneTransaction t;
        for (Valeur *v : {&t.index, &t.date, &t.details, &t.type, &t.montant, &t.idCompte, &t.idCategorie}) *v = l.valeur();
        a.transactions.push_back(std::move(t));
    }
    const char *fin = l.prendre(kFin.size());
    // Nothing may remain after the end marker. The count of ignored hours was sent unsigned, so
    // one above the range of int comes back negative and is refused.
    if (!l.ok || !fin || QByteArrayView(fin, kFin.size()) != kFin || l.reste() != 0 || a.heuresIgnorees < 0)
        return std::nullopt;
    return a;
}

int LireMdbPourParent(const QStringList &arguments) {
    if (arguments.size() != 1) {
        enfant::SignalerRefus(QStringLiteral("Usage : kesmar-base %1 ANCIEN.mdb").arg(kModeLireMdb));
        return 2;
    }
    std::FILE *canal = enfant::ReserverSortieReponse();
    const QByteArray e = essai();
    if (e == "dormir")
        for (;;) ::pause();
    if (e == "gonfler") gonfler();
    try {
        // Les petits fichiers se lisent d'un coup ; les gros disent où ils en sont.
        constexpr std::int64_t kGrosFichier = 2000;
        // Starts at -1 so that 0 % is reported too. A percentage is sent only when it changes: for
        // 2000 rows, once every 20 rows.
        int dernier = -1;
        const AncienneBase a = LireAncienneBase(arguments[0], [&](std::int64_t lues, std::int64_t total) {
            if (total < kGrosFichier) return;
            // min() caps the result at 100 if more rows are read than total announced.
            const int p = static_cast<int>(std::min(lues, total) * 100 / total);
            if (p != dernier) enfant::SignalerProgression(dernier = p);
        }, e != "sans-garde");
        QByteArray reponse = EncoderAncienneBase(a);
        if (e == "tronquer") reponse.chop(reponse.size() / 2);
        if (e == "alterer" && reponse.size() > 40) reponse[reponse.size() / 2] = static_cast<char>(reponse[reponse.size() / 2] ^ 0x20);
        return enfant::EcrireReponse(canal, reponse) ? 0 : 1;
    } catch (const Refus &r) {
        enfant::SignalerRefus(r.phrase());
        return 1;
    } catch (const ErreurCommande &c) {
        // The command's own code is not passed on: the child returns 1 here as for a refusal, and
        // the parent chooses the code it raises.
        enfant::SignalerRefus(c.phrase);
        return 1;
    } catch (const std::bad_alloc &) {
        // Dit pour que le parent sache que c'est la limite de mémoire.
        std::fputs("kesmar-base : mémoire épuisée (std::bad_alloc)\n", stderr);
        return 1;
    }
}

AncienneBase LireAncienneBaseDansEnfant(const QString &chemin, const std::function<void(int)> &progression) {
    const QString arrete = QStringLiteral("La conversion de « %1 » a échoué. ") + kLecteurArrete;
    const QString programme = programmeLecteur();
    if (programme.isEmpty())
        Refuser(QStringLiteral("La conversion de « %1 » a échoué : le lecteur « kesmar-base » est introuvable.").arg(chemin));
    enfant::Enfant lecteur(programme, {kModeLireMdb, chemin}, chemin);
    lecteur.messageArret = arrete;
    lecteur.messageNonLance = QStringLiteral("La conversion de « %1 » a échoué : le lecteur « %2 » n'a pas pu être lancé.");
    // The lambda holds a reference to the parameter; lecteur is local to this call, so the
    // connection ends before that reference does.
    if (progression) QObject::connect(&lecteur, &enfant::Enfant::progression, [&progression](int p) { progression(p); });
    enfant::Resultat r = lecteur.Executer();
    // A refusal spoken by the child becomes a Refus (code 1). Any other failure, including a reply
    // that cannot be decoded, raises ErreurCommande with kCodeLecteurArrete, so that a script can
    // tell them apart.
    if (r.issue == enfant::Issue::Refus) Refuser(r.message);
    if (!r.reussi()) Refuser(r.message, kCodeLecteurArrete);
    std::optional<AncienneBase> a = DecoderAncienneBase(r.sortie);
    if (!a) {
        lecteur.RefuserReponse(r);
        Refuser(r.message, kCodeLecteurArrete);
    }
    return std::move(*a);
}

}  // namespace kesmar::outil

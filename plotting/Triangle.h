// The triangulated point set: points merged by position, their Delaunay mesh, and clipping to a rectangle.
#pragma once

#include "plotting/Delaunay.h"

#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// An object shared by reference counts (not thread-safe: the mesh lives on one thread).
class TRefCounted {
public:
    virtual ~TRefCounted() = default;
    void AddRef() { ++FRefCount; }
    void DelRef()
    {
        if (FRefCount > 0)
            --FRefCount;
    }
    bool IsReferenced() const { return FRefCount > 0; }
    int RefCount() const { return FRefCount; }

private:
    int FRefCount = 0;
};

// An owning reference: adds a reference on taking an object, releases it (freeing the object when
// no longer referenced) on letting go.
template <class T>
class TRef {
public:
    TRef() = default;
    TRef(T* p) : _p(p) { acquire(); }
    TRef(const TRef& o) : _p(o._p) { acquire(); }
    TRef(TRef&& o) noexcept : _p(o._p) { o._p = nullptr; }
    ~TRef() { release(); }
    TRef& operator=(const TRef& o)
    {
        if (o._p != _p) {
            T* old = _p;
            _p = o._p;
            acquire();
            releasePtr(old);
        }
        return *this;
    }
    TRef& operator=(TRef&& o) noexcept
    {
        if (this != &o) {
            release();
            _p = o._p;
            o._p = nullptr;
        }
        return *this;
    }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    explicit operator bool() const { return _p != nullptr; }

private:
    void acquire()
    {
        if (_p)
            _p->AddRef();
    }
    static void releasePtr(T* p)
    {
        if (p) {
            p->DelRef();
            if (!p->IsReferenced())
                delete p;
        }
    }
    void release()
    {
        releasePtr(_p);
        _p = nullptr;
    }
    T* _p = nullptr;
};

// A list that holds one reference to each item.
template <class T>
class TRefList {
public:
    void Add(T* item) { FList.emplace_back(item); }
    void Add(const TRef<T>& item) { FList.push_back(item); }
    void Clear() { FList.clear(); }
    int Count() const { return int(FList.size()); }
    T* Items(int i) const { return i >= 0 && i < Count() ? FList[size_t(i)].get() : nullptr; }
    void Reserve(size_t n) { FList.reserve(n); }
    void Swap(TRefList& o) { FList.swap(o.FList); }

private:
    std::vector<TRef<T>> FList;
};

class TTrianglePoint : public TRefCounted {
public:
    TTrianglePoint() = default;
    TTrianglePoint(double x, double y, double value) : FX(x), FY(y), FValue(value) {}
    double X() const { return FX; }
    double Y() const { return FY; }
    double Value() const { return FValue; }
    void SetX(double v) { FX = v; }
    void SetY(double v) { FY = v; }
    void SetValue(double v) { FValue = v; }
    void AssignFrom(const TTrianglePoint& p)
    {
        FX = p.FX;
        FY = p.FY;
        FValue = p.FValue;
    }

private:
    double FX = 0;
    double FY = 0;
    double FValue = 0;
};

class TTriangleLine : public TRefCounted {
public:
    TTriangleLine() : FEndPoint(new TTrianglePoint), FStartPoint(new TTrianglePoint) {}
    TTrianglePoint* StartPoint() const { return FStartPoint.get(); }
    TTrianglePoint* EndPoint() const { return FEndPoint.get(); }
    // Where this segment meets L (closed segments), with the value interpolated along this
    // segment by distance; null when they do not meet.
    TRef<TTrianglePoint> Intersection(const TTriangleLine& L) const;

private:
    TRef<TTrianglePoint> FEndPoint;
    TRef<TTrianglePoint> FStartPoint;
};

class TTrianglePolyline : public TRefCounted {
public:
    TRefList<TTrianglePoint>& Points() { return FPoints; }

private:
    TRefList<TTrianglePoint> FPoints;
};

class TTriangleElement : public TRefCounted {
public:
    // Corners 1 to 3; null for another index or an unset corner.
    TTrianglePoint* TriPoints(int i) const { return i >= 1 && i <= 3 ? FTriPoints[i - 1].get() : nullptr; }
    void SetTriPoints(int i, TTrianglePoint* p)
    {
        if (i >= 1 && i <= 3)
            FTriPoints[i - 1] = TRef<TTrianglePoint>(p);
    }
    // The three pieces of this triangle cut by the line, or null when the line does not cut it.
    std::unique_ptr<TRefList<TTriangleElement>> Split(const TTriangleLine& Line) const;
    // The two points where the level crosses the edges (P1,P2), (P1,P3), (P2,P3), each edge taking
    // the half-open range smaller <= level < larger; false (p1, p2 untouched) when none crosses.
    bool GetIntersectionPoints(double Value, TTrianglePoint& p1, TTrianglePoint& p2) const;

private:
    TRef<TTrianglePoint> FTriPoints[3];
};

class TTriangleClipRect {
public:
    double Left() const { return FLeft; }
    double Right() const { return FRight; }
    double Top() const { return FTop; }
    double Bottom() const { return FBottom; }
    void SetLeft(double v) { FLeft = v; }
    void SetRight(double v) { FRight = v; }
    void SetTop(double v) { FTop = v; }
    void SetBottom(double v) { FBottom = v; }

private:
    double FLeft = -1;
    double FRight = 1;
    double FTop = 1;
    double FBottom = -1;
};

enum TTriangleImplementation { tiInternal, tiExternal };
enum TTriangleDuplicateProcessing { tdIgnore, tdReplace, tdMean };
enum TTriangleClipProcessing { tpDoNothing, tpClip, tpRemove, tpRemoveReverse, tpRemoveCrossing, tpRemoveCrossingReverse };

class TTriangle {
public:
    TTriangle();
    TTriangle(const TTriangle&) = delete;
    TTriangle& operator=(const TTriangle&) = delete;

    void AddPoint(double X, double Y, double Value);
    void Clear();
    void Execute();
    void Clip();
    void UnClip();

    int PointCount() const { return FPoints.Count(); }
    TTrianglePoint* Points(int i) const { return FPoints.Items(i); }
    int ElementCount() const { return FClipActive ? FVisibleElements.Count() : FElements.Count(); }
    TTriangleElement* Elements(int i) const { return FClipActive ? FVisibleElements.Items(i) : FElements.Items(i); }
    // The triangles the last Execute made, before any clipping: none when the points span no area.
    int MeshElementCount() const { return FElements.Count(); }

    const TTrianglePoint& MinPoint() const { return FMinPoint; }
    const TTrianglePoint& MaxPoint() const { return FMaxPoint; }
    double MinValue() const { return FMinValue; }
    double MaxValue() const { return FMaxValue; }
    bool ClipActive() const { return FClipActive; }
    TTriangleClipRect& TriangleClipRect() { return FTriangleClipRect; }

    TTriangleDuplicateProcessing DuplicateProcessing() const { return FDuplicateProcessing; }
    void SetDuplicateProcessing(TTriangleDuplicateProcessing d) { FDuplicateProcessing = d; }
    TTriangleClipProcessing TriangleClipProcessing() const { return FTriangleClipProcessing; }
    void SetTriangleClipProcessing(TTriangleClipProcessing p) { FTriangleClipProcessing = p; }
    bool ClipPolyline() const { return FClipPolyline; }
    void SetClipPolyline(bool v) { FClipPolyline = v; }
    // Stored only: meshing by an outside program is not offered, tiExternal meshes internally too.
    TTriangleImplementation TriangleImplementation() const { return FTriangleImplementation; }
    void SetTriangleImplementation(TTriangleImplementation t) { FTriangleImplementation = t; }
    const QString& TriangleExecutable() const { return FTriangleExecutable; }
    void SetTriangleExecutable(const QString& s) { FTriangleExecutable = s; }
    const QString& Modelname() const { return FModelname; }
    bool QualityMesh() const { return FQualityMesh; }
    double MinAngle() const { return FMinAngle; }
    TTrianglePolyline& OffsetPolyline() { return *FOffsetPolyline; }

    // Passed to the triangulator for its coincident-points message.
    std::function<void(const QString&)> OnMessage;
    // How the triangulator inserts the points (see TDelaunay::SetInsertion).
    void SetInsertion(TDelaunayInsertion insertion) { FInsertion = insertion; }
    // Whether the last Execute inserted the points in spatial order.
    bool InsertedInSpatialOrder() const { return FInsertedInSpatialOrder; }

    static double CoordKey(double X, double Y);

private:
    TTriangleImplementation FTriangleImplementation = tiInternal;
    QString FTriangleExecutable;
    QString FModelname = QStringLiteral("temp");
    TRefList<TTrianglePoint> FPoints;
    std::unordered_map<double, int> FCoordHash;
    TTriangleDuplicateProcessing FDuplicateProcessing = tdMean;
    TRefList<TTriangleElement> FElements;
    TRefList<TTriangleElement> FClippedElements;
    TRefList<TTriangleElement> FCrossingElements;
    TRefList<TTriangleElement> FVisibleElements;
    bool FQualityMesh = false;
    double FMinAngle = -1;
    double FMaxValue = 0;
    double FMinValue = 0;
    TTrianglePoint FMaxPoint{-1e300, -1e300, 0};
    TTrianglePoint FMinPoint{1e300, 1e300, 0};
    TTriangleClipRect FTriangleClipRect;
    bool FClipActive = false;
    TRefList<TTrianglePolyline> FClipPolylines;
    TRef<TTrianglePolyline> FOffsetPolyline;
    TTriangleClipProcessing FTriangleClipProcessing = tpClip;
    bool FClipPolyline = false;
    TDelaunayInsertion FInsertion = TDelaunayInsertion::SpatialOrder;
    bool FInsertedInSpatialOrder = false;
};

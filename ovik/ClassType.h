#pragma once
// Run-time type tests by class-name constants. Each class has one constant text and an object
// answers by comparing that constant's address, never its content.
//
// A derived class declares its own constant and overrides both virtuals:
//     static const wchar_t* GetClassType() { return CLASS_TYPE; }
//     const wchar_t* GetInstanceType() const override { return CLASS_TYPE; }
//     int IsTypeOf(const wchar_t* type) const override
//     { return type == CLASS_TYPE ? 1 : Base::IsTypeOf(type); }
//   protected:
//     static const wchar_t* const CLASS_TYPE;   // defined in the .cpp with the class name

class CTClassType {
public:
    virtual ~CTClassType() = default;

    static const wchar_t* GetClassType() { return CLASS_TYPE; }
    // The constant of the object's own class.
    virtual const wchar_t* GetInstanceType() const;
    // 1 when type is the constant of this class or of one of its bases.
    virtual int IsTypeOf(const wchar_t* type) const;
    // 1 for the constant of the exact class only.
    int IsInstanceOf(const wchar_t* type) const;

protected:
    static const wchar_t* const CLASS_TYPE;   // "CTClassType"
};
